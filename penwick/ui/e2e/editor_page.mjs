// The editor page as the browser tests start it.

/**
 * A fresh page of the editor served by `server`, booted, in a browser of `from` (the
 * test bridge's launchBrowser): every test starts from no settings and no session,
 * whatever the tests before it left. `page.errors` gathers the page's errors.
 */
export async function freshEditorPage(from, server) {
  const page = await from.context.newPage();
  await page.setViewportSize({ width: 1280, height: 840 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('fresh')) { localStorage.clear(); sessionStorage.setItem('fresh', '1'); }
  });
  await page.goto(server.url);
  await page.waitForSelector('body[data-booted="true"]');
  return page;
}
