// Placeholder until the Settings view lands.
export function SettingsView() {
  return <div data-view="settings" className="mx-auto w-full max-w-2xl" />;
}
