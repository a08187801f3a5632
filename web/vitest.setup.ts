// Shared set-up for every unit test: DOM matchers and a clean document between tests.
import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Vitest globals are off, so Testing Library cannot register its own cleanup.
afterEach(() => {
  cleanup();
});

// jsdom lays nothing out, so it has no scrolling; screens that bring an element into view call it.
Element.prototype.scrollIntoView = function scrollIntoView() {
  return undefined;
};
