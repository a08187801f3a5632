// Moved to web/core (core/data/use-busy-action.ts); import it from '../../core'.
// Kept so code written against this path keeps working until it moves over.
export { useBusyAction } from '../../core';
