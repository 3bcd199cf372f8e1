// A small W3C WebDriver client over fetch: just the requests the road needs.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async start(base, capabilities, timeoutMs = 60000) {
    const value = await request(base, 'POST', '/session', { capabilities }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async find(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }

  async findAll(css) {
    const value = await this.call('POST', '/elements', { using: 'css selector', value: css });
    return value.map((e) => e[ELEMENT]);
  }

  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }

  async type(element, text) {
    await this.call('POST', `/element/${element}/clear`, {});
    return this.call('POST', `/element/${element}/value`, { text });
  }

  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }

  run(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  runAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args });
  }

  // The viewport as PNG bytes, after two frames so that it is not a stale one.
  async screenshot() {
    await this.runAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(1)))');
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  end() {
    return this.call('DELETE', '');
  }
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const reply = await response.json().catch(() => ({}));
  if (!response.ok) {
    const { error, message } = reply.value ?? {};
    throw new WebDriverError(`${method} ${path}: ${response.status} ${error ?? ''} ${message ?? ''}`);
  }
  return reply.value;
}

// Polls `probe` until it answers something truthy, or fails with `what` after `timeoutMs`.
export async function until(what, probe, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}
