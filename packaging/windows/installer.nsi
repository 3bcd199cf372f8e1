; The Windows installer of the launcher: per user, into the user's programs folder, with a
; Start-menu shortcut and an uninstaller. `/S` installs quietly over an installed or running
; launcher. Built by `./dev package`:
;   makensis -DVERSION=0.2.25 -DEXE=path/vexmoor-launcher.exe -DICONS=app/icons -DOUTFILE=setup.exe installer.nsi

; A 64-bit installer for the 64-bit launcher (and Wine without 32-bit support runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Vexmoor Launcher"
!define COMPANY "brightwell"
!define EXE_NAME "vexmoor-launcher.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.brightwell.vexmoorlauncher"
; The self-updater downloads the installer beside the launcher as "vexmoor-launcher-update-{16 hex
; digits}.exe" (a name of its own per download) and starts it with /S.
!define UPDATE_PREFIX "vexmoor-launcher-update-"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICONS}/icon.ico"
UninstallIcon "${ICONS}/icon.ico"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}.0"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COMPANY}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Removes the installed executable, waiting up to ten seconds for a running launcher to end (the
; updater ends it right after starting us). A launcher that still runs is renamed aside, which
; Windows allows for a running program, and removed at the next restart.
Function RemoveOldExecutable
  StrCpy $0 0
  retry:
    ClearErrors
    Delete "$INSTDIR\${EXE_NAME}"
    IfErrors 0 done
    IntOp $0 $0 + 1
    IntCmp $0 40 aside
    Sleep 250
    Goto retry
  aside:
    Delete "$INSTDIR\${EXE_NAME}.old"
    Rename "$INSTDIR\${EXE_NAME}" "$INSTDIR\${EXE_NAME}.old"
    Delete /REBOOTOK "$INSTDIR\${EXE_NAME}.old"
  done:
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  Call RemoveOldExecutable
  File "/oname=${EXE_NAME}" "${EXE}"
  File "/oname=icon.ico" "${ICONS}/icon.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\icon.ico"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Started by the self-updater: earlier downloads go (this one runs, so it stays), and the launcher
  ; it ended comes back on its own.
  StrCpy $0 $EXEFILE 24
  StrCmp $0 "${UPDATE_PREFIX}" 0 +3
    Delete "$INSTDIR\${UPDATE_PREFIX}*.exe"
    Exec '"$INSTDIR\${EXE_NAME}"'
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${EXE_NAME}.old"
  Delete "$INSTDIR\${UPDATE_PREFIX}*.exe"
  Delete "$INSTDIR\vexmoor-launcher-update.lock"
  Delete "$INSTDIR\icon.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
