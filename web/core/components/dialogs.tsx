// The two shared modal dialogs: confirm (two buttons) and prompt (one field).
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Modal } from './modal';
import './dialogs.css';

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: string;
  message?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({
  isOpen,
  title,
  message,
  confirmLabel = 'OK',
  cancelLabel = 'Cancel',
  destructive = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const titleId = useId();
  if (!isOpen) return null;
  return (
    <Modal labelledBy={titleId} className="dialog" onClose={onCancel}>
      <h2 id={titleId} className="dialog__title">
        {title}
      </h2>
      {message === undefined ? null : <div className="dialog__message">{message}</div>}
      <div className="dialog__actions">
        <button type="button" className="button" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          type="button"
          className={destructive ? 'button button--danger' : 'button button--primary'}
          onClick={onConfirm}
        >
          {confirmLabel}
        </button>
      </div>
    </Modal>
  );
}

export interface PromptDialogProps {
  isOpen: boolean;
  title: string;
  message?: ReactNode;
  defaultValue?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm: (value: string) => void;
  onCancel: () => void;
}

function PromptForm({
  title,
  message,
  defaultValue,
  confirmLabel,
  cancelLabel,
  onConfirm,
  onCancel,
}: Required<Omit<PromptDialogProps, 'isOpen' | 'message'>> & { message?: ReactNode }) {
  const titleId = useId();
  const [value, setValue] = useState(defaultValue);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
  }, []);
  return (
    <Modal labelledBy={titleId} className="dialog" onClose={onCancel}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onConfirm(value);
        }}
      >
        <h2 id={titleId} className="dialog__title">
          {title}
        </h2>
        {message === undefined ? null : <div className="dialog__message">{message}</div>}
        <input
          ref={input}
          className="input"
          aria-labelledby={titleId}
          value={value}
          onChange={(event) => {
            setValue(event.target.value);
          }}
        />
        <div className="dialog__actions">
          <button type="button" className="button" onClick={onCancel}>
            {cancelLabel}
          </button>
          <button type="submit" className="button button--primary">
            {confirmLabel}
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** The form mounts afresh on every opening, so the field starts from defaultValue again. */
export function PromptDialog({
  isOpen,
  defaultValue = '',
  confirmLabel = 'OK',
  cancelLabel = 'Cancel',
  ...rest
}: PromptDialogProps) {
  if (!isOpen) return null;
  return (
    <PromptForm
      defaultValue={defaultValue}
      confirmLabel={confirmLabel}
      cancelLabel={cancelLabel}
      {...rest}
    />
  );
}
