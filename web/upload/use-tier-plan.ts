// The tier plan the upload screen hands the queue: the device's stored tier
// (followed live) and the account's upload limits.
import { useEffect, useMemo, useState } from 'react';
import { getServiceApi } from '../core';
import {
  onTierChanged,
  readStoredTier,
  tierPlanFor,
  type TierPlan,
  type UploadLimits,
} from './tiers';

export function useTierPlan(): TierPlan {
  const [stored, setStored] = useState(readStoredTier);
  const [limits, setLimits] = useState<UploadLimits | null>(null);

  useEffect(
    () =>
      onTierChanged(() => {
        setStored(readStoredTier());
      }),
    [],
  );

  useEffect(() => {
    let live = true;
    getServiceApi()
      .auth.profile()
      .then(
        (profile) => {
          // Upload limits are an optional part of the account record.
          const value = (profile as { limits?: unknown }).limits;
          if (live && typeof value === 'object' && value !== null) setLimits(value);
        },
        // Without the profile the plan keeps its defaults.
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, []);

  return useMemo(() => tierPlanFor(stored, limits), [stored, limits]);
}
