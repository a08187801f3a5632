// Whether this build converts RAW photos, asked once of the program; false in a
// plain browser and until the program has answered.
import { useEffect, useState } from 'react';
import { isDesktopHost } from './bridge';
import { uploadFormats } from './commands';

let known: boolean | undefined;

export function useRawConversion(): boolean {
  const [raw, setRaw] = useState(known ?? false);
  useEffect(() => {
    if (known !== undefined || !isDesktopHost()) return;
    let live = true;
    uploadFormats().then(
      (formats) => {
        known = formats.rawConversion;
        if (live) setRaw(known);
      },
      () => {
        // An older program without the command converts nothing.
        known = false;
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return raw;
}
