// The fake host as a script for the browser: tests inject it before the page's own script and
// configure it through `window.__FakeHost`.
import { FakeHost } from '../src/testing/fakeHost';

(window as unknown as { __FakeHost: typeof FakeHost }).__FakeHost = FakeHost;
