// The editor page's boot: migrate old settings, load the interface
// language, then build the hub on the "app" element and start it.
import './src/evaluated.js';
import './src/start_asks.js';
import { migrateSettings } from './src/settings.js';
import { initialUiLanguage, loadUiLanguage, linkHanFonts } from './src/i18n.js';
import { App } from './src/app.js';

// Marks on the page's timeline show where a start's time goes.
performance.mark('penwick:script');
migrateSettings();
const lang = initialUiLanguage();
linkHanFonts(lang);

async function boot() {
  await loadUiLanguage(lang);
  performance.mark('penwick:language');
  const root = document.getElementById('app');
  try {
    const app = new App(root);
    window.penwick = app;
    await app.start();
  } catch (e) {
    root.textContent = 'Penwick failed to start: ' + (e instanceof Error ? e.message : String(e));
    console.error(e);
  }
}
boot();
