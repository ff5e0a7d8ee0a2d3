import { startApp } from './src/app.js';

const root = document.getElementById('app');
if (root) startApp(root).catch((e) => console.error('failed to mount:', e));
