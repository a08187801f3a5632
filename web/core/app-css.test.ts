// The core controls look the same on every screen: no area's style sheet may
// restyle them. Each area's sheet is loaded beside the core one in turn, and
// every core control's computed style must match the core sheet's alone.
/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';

// Read from disk: the test run hands CSS imports over empty.
const read = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');
const appCss = read('./app.css');
const AREA_SHEETS: Record<string, string> = Object.fromEntries(
  Object.keys(import.meta.glob(['../screens/**/*.css', '../upload/**/*.css'])).map((path) => [
    path,
    read(path),
  ]),
);

// The controls of `app.css`, in the states an area might restyle.
const CONTROLS = [
  '<button class="button">B</button>',
  '<button class="button" disabled>B</button>',
  '<button class="button button--primary">B</button>',
  '<button class="icon-button">I</button>',
  '<button class="icon-button" disabled>I</button>',
  '<button class="link-button">L</button>',
  '<button class="link-button" disabled>L</button>',
  '<input class="input" />',
  '<textarea class="input"></textarea>',
  '<div class="card">C</div>',
  '<span class="spinner"></span>',
  '<span class="visually-hidden">V</span>',
];

const PROPERTIES = [
  'color',
  'background-color',
  'font-weight',
  'font-size',
  'text-decoration',
  'opacity',
  'cursor',
  'padding',
  'border',
  'border-radius',
  'display',
  'width',
  'height',
];

function styleOf(html: string, sheets: readonly string[]): Record<string, string> {
  document.head.innerHTML = sheets.map((css) => `<style>${css}</style>`).join('');
  document.body.innerHTML = html;
  const element = document.body.firstElementChild;
  if (element === null) throw new Error(`nothing rendered from ${html}`);
  const computed = getComputedStyle(element);
  return Object.fromEntries(PROPERTIES.map((p) => [p, computed.getPropertyValue(p)]));
}

afterEach(() => {
  document.head.innerHTML = '';
  document.body.innerHTML = '';
});

describe('area style sheets', () => {
  it('are found', () => {
    expect(Object.keys(AREA_SHEETS)).toContain('../screens/albums/albums.css');
  });

  it.each(Object.entries(AREA_SHEETS))('%s leaves the core controls alone', (_, areaCss) => {
    for (const control of CONTROLS) {
      expect({ control, style: styleOf(control, [appCss, areaCss]) }).toEqual({
        control,
        style: styleOf(control, [appCss]),
      });
    }
  });

  it('two areas side by side give a core control one look', () => {
    const albums = AREA_SHEETS['../screens/albums/albums.css'] ?? '';
    const face = Object.entries(AREA_SHEETS).find(([path]) => path.includes('/face/'))?.[1] ?? '';
    const link = '<button class="link-button">Skip for now</button>';
    expect(styleOf(link, [appCss, face, albums])).toEqual(styleOf(link, [appCss, face]));
  });
});
