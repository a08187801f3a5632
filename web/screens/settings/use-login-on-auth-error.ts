// Moved to web/core (core/data/use-login-on-auth-error.ts); import it from '../../core'.
// Kept so code written against this path keeps working until it moves over.
export { useLoginOnAuthError } from '../../core';
