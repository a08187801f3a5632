// The contact record as a resource: the defaults at once, the service's
// addresses once they arrive (the loader never fails: it falls back to the defaults).
import { useResource } from '../data/use-resource';
import { DEFAULT_CONTACTS, fetchContactEmails, type ContactRecord } from './contact';

export function useContactEmails(): ContactRecord {
  const { state } = useResource('', fetchContactEmails);
  return state.status === 'ready' ? state.data : DEFAULT_CONTACTS;
}
