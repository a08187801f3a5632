// A page address for the preview of a chosen file: made when the file is
// chosen, released when another replaces it and when the screen is left.
import { useEffect, useRef, useState } from 'react';

export function useObjectUrl(): [string | null, (file: Blob | null) => void] {
  const [url, setUrl] = useState<string | null>(null);
  const current = useRef<string | null>(null);

  useEffect(
    () => () => {
      if (current.current !== null) URL.revokeObjectURL(current.current);
      current.current = null;
    },
    [],
  );

  const show = (file: Blob | null) => {
    if (current.current !== null) URL.revokeObjectURL(current.current);
    current.current = file === null ? null : URL.createObjectURL(file);
    setUrl(current.current);
  };
  return [url, show];
}
