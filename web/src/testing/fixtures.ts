import type { Game, LauncherUpdate, PatchProgress, RealmConfig, StateSnapshot } from '../bridge/types';

export function game(overrides: Partial<Game> = {}): Game {
  return {
    id: 'g1',
    location: 'C:\\Juegos\\Diablo II',
    instances: 1,
    override_bh_cfg: false,
    flags: [],
    hd_version: '',
    maphack_version: '',
    windowed: true,
    maphack: true,
    ...overrides,
  };
}

export function state(overrides: Partial<StateSnapshot> = {}): StateSnapshot {
  return {
    games: [game()],
    launch_delay_ms: 1000,
    auto_patch: false,
    config_dir: 'C:\\Users\\player\\AppData\\Roaming\\com.brightwell.vexmoorlauncher',
    ...overrides,
  };
}

export function realmConfig(overrides: Partial<RealmConfig> = {}): RealmConfig {
  return {
    realm_ip: '10.0.0.5',
    realm_port: 6112,
    manifests: { base: 'https://realm.test/base.json', hd: 'https://realm.test/hd.json' },
    launcher_version: null,
    launcher_download_url: null,
    ...overrides,
  };
}

export function update(overrides: Partial<LauncherUpdate> = {}): LauncherUpdate {
  return { version: '0.3.0', date: null, body: 'Correcciones y mejoras.', rid: 7, ...overrides };
}

export function progress(overrides: Partial<PatchProgress> = {}): PatchProgress {
  return {
    channel: 'base',
    phase: 'download',
    file: null,
    bytes_done: 0,
    bytes_total: 0,
    to_download: 1,
    to_delete: 0,
    percent: 0,
    ...overrides,
  };
}
