// Copying an address to the clipboard, announced with a toast either way.
import { showToast } from '../../core';

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export async function copyLink(address: string): Promise<void> {
  if (await copyText(address)) showToast('success', 'Link copied');
  else showToast('error', 'Copy failed', 'Select the link and copy it manually.');
}
