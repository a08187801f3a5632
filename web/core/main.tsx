// Entry module: fonts and styles, then the boot sequence.
import './fonts.css';
import './app.css';
import { boot } from './app/boot';

const container = document.getElementById('root');
if (container === null) {
  throw new Error('Lumeno: the page has no #root element');
}
void boot(container);
