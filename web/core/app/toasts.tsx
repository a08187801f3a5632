// The page-wide toast stack: showToast from anywhere, each toast leaves after
// four seconds, and the stack exists in the body only while it holds one.
import { useSyncExternalStore } from 'react';
import { createPortal } from 'react-dom';
import './toasts.css';

export type ToastType = 'success' | 'error' | (string & {});

export interface Toast {
  id: string;
  type: ToastType;
  title: string;
  description?: string;
}

export const TOAST_LIFETIME_MS = 4000;

let toasts: readonly Toast[] = [];
const listeners = new Set<() => void>();

function publish(next: readonly Toast[]): void {
  toasts = next;
  for (const listener of listeners) listener();
}

function toastId(): string {
  const random = Math.random().toString(36).slice(2, 7).padEnd(5, '0');
  return `${String(Date.now())}-${random}`;
}

export function showToast(type: ToastType, title: string, description?: string): void {
  const toast: Toast =
    description === undefined
      ? { id: toastId(), type, title }
      : { id: toastId(), type, title, description };
  publish([...toasts, toast]);
  setTimeout(() => {
    publish(toasts.filter((t) => t.id !== toast.id));
  }, TOAST_LIFETIME_MS);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function accent(type: ToastType): string {
  if (type === 'success') return 'var(--success-600)';
  if (type === 'error') return 'var(--danger-600)';
  return 'var(--brand-600)';
}

export function ToastStack() {
  const current = useSyncExternalStore(subscribe, () => toasts);
  if (current.length === 0) return null;
  return createPortal(
    <div className="toast-stack" aria-live="polite">
      {current.map((toast) => (
        <div
          key={toast.id}
          className="toast"
          role={toast.type === 'error' ? 'alert' : 'status'}
          style={{ borderLeftColor: accent(toast.type) }}
        >
          <p className="toast__title" style={{ color: accent(toast.type) }}>
            {toast.title}
          </p>
          {toast.description === undefined ? null : (
            <p className="toast__description">{toast.description}</p>
          )}
        </div>
      ))}
    </div>,
    document.body,
  );
}
