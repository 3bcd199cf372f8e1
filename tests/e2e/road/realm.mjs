// A whole realm on loopback: nginx serving the realm configuration, two channels' manifests,
// their files and the launcher's update metadata, and a TCP listener standing for the game port.
import { spawn, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// A free loopback port, as the kernel hands it out.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The update server's fixed address: the road's build asks https://127.0.0.1:22443/launcher/latest.json.
export const UPDATE_PORT = 22443;

export class Realm {
  // `keys`: the folder with realm.crt / realm.key (TLS of the update server) and updates.key
  // (minisign); without it the realm serves no launcher updates. `slow`: files (paths under www)
  // and the rate each is served at (nginx's limit_rate), so that a download of one can be caught
  // mid-file.
  constructor(root, keys, slow = {}) {
    this.root = root;
    this.keys = keys;
    this.slow = slow;
    this.www = path.join(root, 'www');
    this.channels = {};
  }

  get url() {
    return `http://127.0.0.1:${this.httpPort}`;
  }

  async start() {
    // The game port first, held open, so that the web server's free port cannot be the same one.
    this.gamePort = 0;
    await this.openGamePort();
    this.gamePort = this.game.address().port;
    this.httpPort = await freePort();
    mkdirSync(this.www, { recursive: true });
    await this.startNginx();
    if (this.keys) await waitForPort(UPDATE_PORT);
  }

  // Publishes a channel: `files` maps manifest paths to their bytes (null: deprecated).
  publish(channel, files) {
    const dir = path.join(this.www, 'files', channel);
    const entries = [];
    for (const [file, bytes] of Object.entries(files)) {
      if (bytes === null) {
        entries.push({ path: file, hash: '0'.repeat(64), size: 0, deprecated: true });
        continue;
      }
      const target = path.join(dir, ...file.split('/'));
      mkdirSync(path.dirname(target), { recursive: true });
      writeFileSync(target, bytes);
      entries.push({ path: file, hash: sha256(bytes), size: bytes.length });
    }
    const manifest = {
      manifest_version: 1,
      channel,
      generated_at: new Date().toISOString(),
      hash_algo: 'sha256',
      base_url: `${this.url}/files/${channel}/`,
      files: entries,
    };
    this.channels[channel] = manifest;
    this.write(`manifests/${channel}.json`, JSON.stringify(manifest, null, 2));
    this.writeConfig();
    return manifest;
  }

  writeConfig(extra = {}) {
    const manifests = Object.fromEntries(
      Object.keys(this.channels).map((name) => [name, `${this.url}/manifests/${name}.json`]),
    );
    this.config = { realm_ip: '127.0.0.1', realm_port: this.gamePort, manifests, launcher_version: '0.2.25', ...extra };
    this.write('launcher-config.json', JSON.stringify(this.config, null, 2));
  }

  write(file, content) {
    const target = path.join(this.www, ...file.split('/'));
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, content);
  }

  remove(file) {
    rmSync(path.join(this.www, ...file.split('/')), { force: true });
  }

  // A newer launcher for this platform: the executable's bytes, signed, and the update metadata.
  publishUpdate(version, executable, notes) {
    const name = `vexmoor-launcher-${version}-linux-x86_64`;
    const file = path.join(this.www, 'launcher', name);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, executable);
    const signed = spawnSync('minisign', ['-S', '-s', path.join(this.keys, 'updates.key'), '-m', file, '-x', `${file}.minisig`,
      '-t', `version:${version} platform:linux-x86_64 file:${name}`], { encoding: 'utf8', input: '' });
    if (signed.status !== 0) throw new Error(`minisign failed: ${signed.stderr}`);
    const signature = readFileSync(`${file}.minisig`, 'utf8');
    const url = `https://127.0.0.1:${UPDATE_PORT}/launcher/${name}`;
    this.write('launcher/latest.json', JSON.stringify({
      version, date: new Date().toISOString(), notes, platforms: { 'linux-x86_64': { url, signature } },
    }, null, 2));
  }

  startNginx() {
    const prefix = path.join(this.root, 'nginx');
    mkdirSync(path.join(prefix, 'logs'), { recursive: true });
    const conf = path.join(prefix, 'nginx.conf');
    writeFileSync(
      conf,
      `daemon off;
master_process off;
worker_processes 1;
error_log ${prefix}/logs/error.log warn;
pid ${prefix}/nginx.pid;
events { worker_connections 64; }
http {
  access_log ${prefix}/logs/access.log;
  client_body_temp_path ${prefix}/body;
  proxy_temp_path ${prefix}/proxy;
  fastcgi_temp_path ${prefix}/fastcgi;
  uwsgi_temp_path ${prefix}/uwsgi;
  scgi_temp_path ${prefix}/scgi;
  types { application/json json; application/octet-stream bin exe dll; }
  default_type application/octet-stream;
  etag off;
  if_modified_since off;
  add_header Cache-Control no-store;
  # Slow enough that the progress panels are seen moving, fast enough for a short road.
  limit_rate 3m;
  server {
    listen 127.0.0.1:${this.httpPort};
    root ${this.www};
${Object.entries(this.slow).map(([file, rate]) => `    location = "/${file}" { limit_rate ${rate}; }\n`).join('')}  }
${
  this.keys
    ? `  server {
    listen 127.0.0.1:${UPDATE_PORT} ssl;
    ssl_certificate ${this.keys}/realm.crt;
    ssl_certificate_key ${this.keys}/realm.key;
    root ${this.www};
  }`
    : ''
}
}
`,
    );
    // Its log is in logs/; no inherited output, so a stray server never holds the caller's pipes.
    this.nginx = spawn('/usr/sbin/nginx', ['-p', prefix, '-c', conf], { stdio: 'ignore' });
    return waitForPort(this.httpPort);
  }

  // The game port: accepts and closes, which is all the ping needs.
  openGamePort() {
    return new Promise((resolve, reject) => {
      this.game = net.createServer((socket) => socket.destroy());
      this.game.once('error', reject);
      this.game.listen(this.gamePort, '127.0.0.1', resolve);
    });
  }

  closeGamePort() {
    return new Promise((resolve) => this.game.close(() => resolve()));
  }

  // The web server down and up again on the same port: the realm unreachable for a while.
  async stopNginx() {
    const exited = new Promise((resolve) => this.nginx.once('exit', resolve));
    this.nginx.kill('SIGTERM');
    await exited;
  }

  // Synchronous, so that it also holds on the way out of the process.
  stop() {
    this.nginx?.kill('SIGTERM');
    this.game?.close();
  }
}

// A server in front of the realm's files that serves them (mode 'open') or stalls: 'accept' takes
// the request and sends nothing, 'head' sends the response head and the body's first byte and then
// nothing. A stalled request is dropped after `holdMs` (never, when it is Infinity).
export class Gate {
  constructor(www) {
    this.www = www;
    this.mode = 'open';
    this.holdMs = Infinity;
    this.held = new Set();
  }

  start() {
    this.server = http.createServer((request, response) => {
      const file = path.join(this.www, ...decodeURIComponent(new URL(request.url, 'http://x').pathname).split('/'));
      if (this.mode === 'open') {
        let body;
        try {
          body = readFileSync(file);
        } catch {
          response.writeHead(404).end();
          return;
        }
        response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length }).end(body);
        return;
      }
      if (this.mode === 'head') {
        response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': 4096 });
        response.write('{');
      }
      this.held.add(response);
      response.on('close', () => this.held.delete(response));
      if (Number.isFinite(this.holdMs)) setTimeout(() => response.destroy(), this.holdMs).unref();
    });
    this.server.requestTimeout = 0;  // node would otherwise end a held request itself
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(0, '127.0.0.1', () => {
        this.port = this.server.address().port;
        resolve();
      });
    });
  }

  url(file) {
    return `http://127.0.0.1:${this.port}/${file}`;
  }

  stop() {
    for (const response of this.held) response.destroy();
    this.server?.close();
  }
}

export async function waitForPort(port, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.destroy();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > end) throw new Error(`nothing listens on 127.0.0.1:${port}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Deterministic-looking bytes of a given size for the fixture's files.
export const bytes = (size) => randomBytes(size);
export const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));
