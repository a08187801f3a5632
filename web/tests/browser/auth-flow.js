// Browser check of the authentication screens against the real local service:
// sign up (number code from the outbox, profession, on to face enrolment),
// sign out, sign in with an emailed code, then reset the password by code and
// sign in with it. Fails on any console error along the way.
import { launchBrowser, startService } from './local-service.js';
import { runSteps } from './run-steps.js';

const service = await startService();
const { context, close } = await launchBrowser();
const origin = service.origin;

const n = `${String(Date.now()).slice(-8)}`;
const account = {
  name: 'Grace Hopper',
  email: `grace${n}@example.com`,
  local: `98${n}`,
  phone: `+9198${n}`,
  password: 'Harbour-lights-2031',
};

const errors = [];
const page = await context.newPage();
page.on('console', (message) => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', (error) => errors.push(error.message));

async function landsOn(pathname) {
  await page.waitForURL((url) => url.pathname === pathname, { timeout: 15_000 });
}

/** A code sent to `to` after the outbox held `before` messages. */
async function newCode(to, before) {
  for (let attempt = 0; attempt < 50; attempt += 1) {
    const fresh = (await service.outbox(to)).slice(before).filter((m) => 'code' in m);
    if (fresh.length > 0) return fresh[fresh.length - 1].code;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no new code was sent to ${to}`);
}

async function typeCode(label, code) {
  await page.getByRole('textbox', { name: `${label}, digit 1` }).click();
  await page.keyboard.type(code);
}

const steps = [
  async function signUp() {
    await page.goto(`${origin}/register`);
    await page.getByLabel('Full name').fill(account.name);
    await page.getByLabel('Email address').fill(account.email);
    await page.getByRole('textbox', { name: 'Phone number' }).fill(account.local);
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Step 2 of 3').waitFor();
    await page.getByText(`+91 98${'*'.repeat(6)}${n.slice(-2)}`).waitFor();
    await typeCode('Verification code', await service.lastCode(account.phone));
    await page.getByRole('button', { name: 'Verify number' }).click();
    await page.getByText('Step 3 of 3').waitFor();
    await page.getByRole('radio', { name: /Photographer/ }).check();
    await page.getByRole('button', { name: 'Create account' }).click();
    await landsOn('/face-enroll');
  },

  // The address is not proven yet, so the frame sends the new account to verification,
  // whose "Sign out" ends the session.
  async function signOut() {
    await page.goto(`${origin}/photos`);
    await landsOn('/verify-email');
    await page
      .getByText(`We sent a verification link to ${account.email}.`, { exact: false })
      .waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await landsOn('/login');
    // The page keeps its stored token (the client drops it at the next refused refresh);
    // the service must have ended the session behind it.
    const stored = await page.evaluate(() =>
      localStorage.getItem('lumeno.desktop.refresh_token.dev'),
    );
    const refreshed = await service.api('POST', '/auth/refresh', { refreshToken: stored }).then(
      () => true,
      () => false,
    );
    if (refreshed) throw new Error('the session outlived "Sign out"');
  },

  async function signInWithCode() {
    const before = (await service.outbox(account.email)).length;
    await page.getByLabel('Email address').fill(account.email);
    await page.getByRole('button', { name: 'Continue' }).click();
    // No password yet: the code is requested without a click, and the resend cools down.
    await page.getByRole('button', { name: /^Resend code \(00:4\d\)$/ }).waitFor();
    await page.getByText('Delivered by Email').waitFor();
    await typeCode('Login code', await newCode(account.email, before));
    await page.getByRole('button', { name: 'Verify and log in' }).click();
    await landsOn('/photos');
    await page.locator('.app-shell').waitFor();
  },

  async function resetPassword() {
    await page.goto(`${origin}/forgot-password`);
    const before = (await service.outbox(account.email)).length;
    await page.getByLabel('Email address').fill(account.email);
    await page.getByRole('button', { name: 'Send code' }).click();
    await landsOn('/reset-code');
    await typeCode('Reset code', await newCode(account.email, before));
    await page.getByLabel('New password').fill(account.password);
    await page.getByLabel('Confirm password').fill(account.password);
    await page.getByText('Passwords match').waitFor();
    await page.getByRole('button', { name: 'Update password' }).click();
    await landsOn('/reset-done');
    await page.getByText('All other sessions have been signed out.').waitFor();
    await page.getByRole('link', { name: 'Back to sign in' }).click();
    await landsOn('/login');
  },

  async function signInWithPassword() {
    await page.getByLabel('Email address').fill(account.email);
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByLabel('Password', { exact: true }).fill(account.password);
    await page.getByRole('button', { name: 'Log in' }).click();
    await landsOn('/photos');
    await page.locator('.app-shell').waitFor();
    // What the screens saved on the way: the profession, and the address proven by its code.
    const session = await service.api('POST', '/auth/login', {
      identifier: account.email,
      password: account.password,
      turnstileToken: '',
    });
    const me = await service.api('GET', '/users/me', undefined, session.accessToken);
    if (
      me.accountType !== 'photographer' ||
      me.emailVerified !== true ||
      me.phone !== account.phone
    ) {
      throw new Error(`unexpected profile ${JSON.stringify(me)}`);
    }
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await close();
    await service.stop();
  },
});
