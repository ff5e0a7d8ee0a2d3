import { greeting } from './greeting.js';

document.getElementById('out').textContent = greeting('the bundle');
