// An action's failure as an error toast: the action's title, and the
// service's message as the description when it has one.
import { errorText, showToast } from '../../core';

export function toastFailure(title: string, failure: unknown): void {
  const reason = errorText(failure, '');
  if (reason === '') showToast('error', title);
  else showToast('error', title, reason);
}
