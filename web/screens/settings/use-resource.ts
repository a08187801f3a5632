// Moved to web/core (core/data/use-resource.ts); import it from '../../core'.
// Kept so code written against this path keeps working until it moves over.
export { useResource } from '../../core';
export type { Resource, ResourceState } from '../../core';
