// One pass of the desktop upload pipeline over the queue's items: waves of 50,
// pools of 4, hash → duplicate check → re-encode → batch intent → PUT → confirm,
// with retries, the account stop, and the removal of every re-encoded copy.
// Each item goes to its own album (and a watched folder's item at its rule's
// size). A service that cannot be reached is waited out, not counted, for as
// long as OUTAGE_LIMIT_MS; a storage that answers with a failure costs the photo
// an attempt like any other failure. A copy goes as soon as its photo is final,
// so a small disk holds only the copies of the photos in flight.
import { ApiError, errorText } from '../core';
import type { ItemList } from './item-list';
import { pairBatchResults } from './pair-batch-results';
import { tierEdge, tierForEdge, type TierPlan } from './tiers';
import type {
  PreparedFile,
  UploadEnginePort,
  UploadItem,
  UploadServicePort,
  UploadSummary,
} from './upload-types';
import {
  fileModifiedAt,
  STORAGE_LIMIT_EXCEEDED,
  type IntentInput,
  type PairedResult,
  type UploadIntent,
} from './upload-protocol';
import { backoffMs, isTransientFailure } from './transient';

export const WAVE_SIZE = 50;
const POOL_SIZE = 4;
const ATTEMPTS = 3;
const CONFIRM_TRIES = 3;
/** A journal that does not answer must not hold the upload for longer. */
const JOURNAL_WAIT_MS = 5000;
/** Past this much waiting for the service in one call, the run ends: an outage does not last for ever. */
export const OUTAGE_LIMIT_MS = 30 * 60 * 1000;

export const OUTAGE_STOP =
  'The service could not be reached for 30 minutes. The photos not sent are kept: choose "Upload the rest" to send them.';
export const DISK_STOP =
  'Not enough free disk space to prepare the next photos. Free some space, then choose "Upload the rest".';

export const ALREADY_IN_ALBUM = 'Already in this album';
export const ALREADY_IN_UPLOAD = 'Already in this upload';
export const UPLOAD_FAILED = 'Upload failed';

export interface ItemChange {
  index: number;
  before: UploadItem;
  after: UploadItem;
}

export interface UploadRunDeps {
  api: UploadServicePort;
  engine: UploadEnginePort;
  albumId: string;
  tierPlan: TierPlan;
  /** The items this run covers, as they stand when it starts. */
  items: ItemList<UploadItem>;
  /** Only these of the queued items are sent (all when absent). */
  include?: (item: UploadItem) => boolean;
  /** Receives the whole list after every change, with the change itself. */
  onItems: (items: ItemList<UploadItem>, change: ItemChange) => void;
  onMessage: (message: string) => void;
  /** A failure that passes by itself is being waited out (its reason), or no longer (null). */
  onWaiting?: (reason: WaitReason | null) => void;
  wait?: (ms: number) => Promise<void>;
  /**
   * Resolves once the run's photos are in the journal. Nothing is sent before,
   * so a crash from the first upload on finds every photo of the run there.
   */
  journaled?: () => Promise<void>;
}

export type WaitReason = 'service' | 'disk';

const DISK_FULL = /No space left on device|Disk quota exceeded/;

function isDiskFull(error: unknown): boolean {
  return typeof error === 'string' && DISK_FULL.test(error);
}

/** The storage answered (an HTTP status), as opposed to a link that failed on the way. */
const PUT_STATUS = /^upload failed \((\d{3})\b/;

function putStatus(error: unknown): number | null {
  if (typeof error !== 'string') return null;
  const match = PUT_STATUS.exec(error);
  return match ? Number(match[1]) : null;
}

type Patch = Partial<Omit<UploadItem, 'id' | 'candidate'>>;

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** The account can take no more: the rest of the run would only be refused too. */
export function isAccountStop(error: unknown): boolean {
  return (
    error instanceof ApiError && (error.status === 403 || error.code === STORAGE_LIMIT_EXCEEDED)
  );
}

export class UploadRun {
  private readonly deps: UploadRunDeps;
  private readonly wait: (ms: number) => Promise<void>;
  private items: ItemList<UploadItem>;
  // Of the wave under way only: a map of every item would cost a pass over the
  // whole list before the first photo, and memory for the whole run.
  private readonly positions = new Map<string, number>();
  private readonly hashes = new Map<string, string | null>();
  private readonly keyToItem = new Map<string, string>();
  private readonly producedPaths = new Set<string>();
  /** Copies of photos that are final, removed when the photos in flight with them are. */
  private readonly releasable: string[] = [];
  /** How often the run has had to wait for the service to be reached again. */
  private serviceWaits = 0;
  private stopped = false;
  private stopMessage: string | undefined;
  private waitingFor: WaitReason | null = null;

  constructor(deps: UploadRunDeps) {
    this.deps = deps;
    this.wait = deps.wait ?? sleep;
    this.items = deps.items;
  }

  async run(): Promise<UploadSummary> {
    try {
      if (this.deps.journaled !== undefined) {
        await Promise.race([this.deps.journaled(), this.wait(JOURNAL_WAIT_MS)]);
      }
      for (let start = 0; start < this.items.length && !this.stopped; start += WAVE_SIZE) {
        const include = this.deps.include;
        // Late progress for an earlier wave's photo finds nothing, as a finished photo ignores it.
        this.positions.clear();
        this.hashes.clear();
        this.keyToItem.clear();
        const wave: string[] = [];
        this.items.slice(start, start + WAVE_SIZE).forEach((item, i) => {
          if (item.state !== 'queued' || !(include?.(item) ?? true)) return;
          this.positions.set(item.id, start + i);
          wave.push(item.id);
        });
        if (wave.length > 0) await this.processWave(wave);
      }
      return this.summary();
    } finally {
      this.setWaiting(null);
      await this.cleanUp();
    }
  }

  get tierPlan(): TierPlan {
    return this.deps.tierPlan;
  }

  stop(message: string): void {
    this.stopped = true;
    this.stopMessage = message;
    for (const index of this.positions.values()) {
      const state = this.items.at(index)?.state;
      if (state === 'hashing' || state === 'preparing') {
        this.patchAt(index, { state: 'queued', progress: 0 });
      }
    }
    this.deps.onMessage(message);
  }

  applyProgress(key: string, sentBytes: number, totalBytes: number): void {
    const id = this.keyToItem.get(key);
    if (id === undefined) return;
    const item = this.item(id);
    // A late event must not pull a finished photo's bar back.
    if (item?.state !== 'uploading') return;
    const progress = totalBytes > 0 ? Math.min(100, Math.round((sentBytes / totalBytes) * 100)) : 0;
    if (progress !== item.progress) this.patch(id, { progress });
  }

  private async processWave(wave: string[]): Promise<void> {
    const { api, engine } = this.deps;

    await this.pool(wave, async (id) => {
      const item = this.patch(id, { state: 'hashing' });
      try {
        this.hashes.set(id, await engine.hashFile(item.candidate.absPath));
      } catch {
        this.hashes.set(id, null);
      }
    });
    if (this.isStopped()) return;
    for (const id of wave) {
      if (this.item(id)?.state !== 'hashing') continue;
      const hash = this.hashes.get(id);
      this.patch(id, hash ? { state: 'queued', sha256: hash } : { state: 'queued' });
    }

    // One check per album of the wave (a watched folder's photos may go elsewhere). The same
    // photo twice in the wave goes once: the service would not know of the first one yet.
    const byAlbum = new Map<string, Set<string>>();
    for (const id of wave) {
      const hash = this.hashes.get(id);
      const item = this.item(id);
      if (!hash || item?.state !== 'queued') continue;
      const album = this.albumOf(item);
      const set = byAlbum.get(album) ?? new Set<string>();
      if (set.has(hash)) {
        this.patch(id, { state: 'skipped', message: ALREADY_IN_UPLOAD });
        continue;
      }
      set.add(hash);
      byAlbum.set(album, set);
    }
    for (const [album, hashes] of byAlbum) {
      let matched = new Set<string>();
      try {
        matched = await api.duplicateCheck(album, [...hashes]);
      } catch {
        // The service still answers duplicateOf per intent.
      }
      for (const id of wave) {
        const hash = this.hashes.get(id);
        const item = this.item(id);
        if (hash && matched.has(hash) && item?.state === 'queued' && this.albumOf(item) === album) {
          this.patch(id, { state: 'skipped', message: ALREADY_IN_ALBUM });
        }
      }
    }

    // A disk too full for the next copy has room again once the copies made so far are sent and
    // removed: what could not be prepared waits for the next round of the same wave.
    let toPrepare = wave.filter((id) => this.item(id)?.state === 'queued');
    while (toPrepare.length > 0 && !this.isStopped()) {
      const deferred = await this.prepareAll(toPrepare);
      if (this.isStopped()) return;
      const ready = toPrepare.filter((id) => {
        const item = this.item(id);
        return item?.state === 'queued' && item.prepared !== undefined;
      });
      if (ready.length === 0) {
        // Nothing of this run holds the space: waiting would be for ever.
        if (deferred.length > 0) this.stop(DISK_STOP);
        return;
      }
      await this.sendAll(ready);
      // The wave's uploads are over: their copies make room for the next photos.
      await this.releaseFinal();
      toPrepare = deferred;
    }
  }

  /** Prepares each photo; returns those the disk had no room for, queued again. */
  private async prepareAll(ids: readonly string[]): Promise<string[]> {
    const deferred: string[] = [];
    await this.pool(ids, async (id) => {
      const item = this.patch(id, { state: 'preparing' });
      try {
        this.patch(id, { prepared: await this.prepare(item), state: 'queued' });
      } catch (error) {
        if (isDiskFull(error) && !this.isStopped()) {
          this.setWaiting('disk');
          this.patch(id, { state: 'queued', progress: 0, prepared: undefined });
          deferred.push(id);
          return;
        }
        if (this.isStopped() && isTransientFailure(error)) {
          this.patch(id, { state: 'queued', progress: 0, prepared: undefined });
          return;
        }
        // A copy from an earlier run is gone by now; never send it.
        this.patch(id, {
          state: 'error',
          message: errorText(error, UPLOAD_FAILED),
          prepared: undefined,
        });
      }
    });
    if (deferred.length < ids.length) this.setWaiting(null);
    return deferred;
  }

  private async sendAll(ready: readonly string[]): Promise<void> {
    const { api } = this.deps;
    // A file the service already gave an id (an earlier run, a restart) is re-signed under that
    // id rather than signed anew, so it never becomes a second photo, unless what is sent now is
    // not what that id was declared with (the upload size changed).
    const known = ready.filter((id) => this.canResign(id));
    const fresh = ready.filter((id) => !this.canResign(id));
    let answer: Awaited<ReturnType<typeof api.intentBatch>> = { accepted: [], rejected: [] };
    if (fresh.length > 0) {
      try {
        answer = await this.patiently(() =>
          api.intentBatch(fresh.map((id) => this.intentInput(id))),
        );
      } catch (error) {
        if (isAccountStop(error)) {
          for (const id of ready) this.patch(id, { state: 'queued', progress: 0 });
          this.stop(errorText(error, UPLOAD_FAILED));
        } else if (this.isStopped() && isTransientFailure(error)) {
          for (const id of ready) this.patch(id, { state: 'queued', progress: 0 });
        } else {
          for (const id of ready) {
            this.release(id);
            this.patch(id, { state: 'error', message: errorText(error, UPLOAD_FAILED) });
          }
        }
        return;
      }
    }

    const paired = fresh.length > 0 ? pairBatchResults(fresh, answer) : [];
    const accountStop = paired.find((p) => p.rejection?.code === STORAGE_LIMIT_EXCEEDED);
    if (accountStop?.rejection !== undefined) {
      for (const id of ready) this.patch(id, { state: 'queued', progress: 0 });
      this.stop(accountStop.rejection.reason || 'Upload stopped');
      return;
    }

    await this.pool(
      [
        ...fresh.map((id, i): { id: string; result: PairedResult } => ({
          id,
          result: paired[i] ?? {},
        })),
        ...known.map((id): { id: string; result: PairedResult } => ({ id, result: {} })),
      ],
      async ({ id, result }) => {
        if (result.rejection !== undefined) {
          this.release(id);
          this.patch(id, { state: 'error', message: result.rejection.reason });
          return;
        }
        await this.uploadOne(id, result.intent);
      },
    );
  }

  /** Whether the item's known file id was declared with the size of the file prepared now. */
  private canResign(id: string): boolean {
    const item = this.item(id);
    if (item?.fileId === undefined) return false;
    return item.intentBytes === undefined || item.intentBytes === item.prepared?.file.sizeBytes;
  }

  private async prepare(item: UploadItem): Promise<PreparedFile> {
    const plan = this.planOf(item);
    const requested = plan.tier;
    const earlier = item.prepared;
    if (earlier?.requestedTier === requested && !earlier.file.transformed) return earlier;
    const file = await this.deps.engine.transformFile(item.candidate.absPath, {
      maxEdge: tierEdge(requested),
      quality: plan.quality,
      byteCeiling: plan.byteCeiling,
      fallbackEdges: plan.fallbackEdges,
    });
    if (file.transformed) this.producedPaths.add(file.path);
    return { file, tier: tierForEdge(file.maxEdge) ?? requested, requestedTier: requested };
  }

  private intentInput(id: string): IntentInput {
    const item = this.item(id);
    const file = item?.prepared?.file;
    const input: IntentInput = {
      filename: file?.filename ?? '',
      mimeType: file?.mimeType ?? '',
      sizeBytes: file?.sizeBytes ?? 0,
      albumId: item === undefined ? this.deps.albumId : this.albumOf(item),
    };
    const hash = this.hashes.get(id);
    if (hash) input.sourceSha256 = hash;
    const modified = fileModifiedAt(item?.candidate.mtimeMs);
    if (modified !== undefined) input.fileModifiedAt = modified;
    const tier = item?.prepared?.tier;
    const ceiling = item === undefined ? this.deps.tierPlan.ceiling : this.planOf(item).ceiling;
    if (tier !== undefined && tier !== ceiling) input.resolutionCode = tier;
    return input;
  }

  private async uploadOne(id: string, batchIntent: UploadIntent | undefined): Promise<void> {
    const { engine } = this.deps;
    const prepared = this.item(id)?.prepared;
    if (prepared === undefined) {
      this.patch(id, { state: 'error', message: 'This photo could not be prepared' });
      return;
    }
    let intent = batchIntent;
    let failures = 0;
    for (;;) {
      try {
        intent ??= await this.obtainIntent(id);
        if (intent.duplicateOf) {
          this.release(id);
          this.patch(id, { state: 'skipped', message: ALREADY_IN_ALBUM, fileId: intent.fileId });
          return;
        }
        const fileId = intent.fileId;
        this.keyToItem.set(fileId, id);
        this.patch(id, {
          state: 'uploading',
          progress: 0,
          fileId,
          intentBytes: prepared.file.sizeBytes,
          message: undefined,
        });
        const put = await engine.putFile(
          fileId,
          intent.uploadUrl,
          intent.headers,
          prepared.file.path,
        );
        this.patch(id, { state: 'confirming', progress: 100 });
        await this.confirm(fileId, put.sha256);
        this.release(id);
        this.patch(id, { state: 'done', progress: 100, message: undefined });
        return;
      } catch (error) {
        if (this.isStopped() && isTransientFailure(error)) {
          // Cancelled while waiting for the service: the file was not sent, it is not failed.
          this.patch(id, { state: 'queued', progress: 0, message: undefined });
          return;
        }
        failures += 1;
        if (failures >= ATTEMPTS) {
          this.release(id);
          this.patch(id, { state: 'error', message: errorText(error, UPLOAD_FAILED) });
          return;
        }
        intent = undefined;
        // The storage refused what the file id was declared with: that id cannot take this file.
        if (putStatus(error) === 400) this.patch(id, { intentBytes: -1 });
        await this.wait(1000 * failures);
        if (isTransientFailure(error) && putStatus(error) === null) {
          // A transfer that could not get through counts only when the service can be reached:
          // signing the next attempt waits out an outage, and then the try was not the photo's.
          const waits = this.serviceWaits;
          try {
            intent = await this.obtainIntent(id);
          } catch {
            // The next attempt signs again.
          }
          if (this.serviceWaits > waits) failures -= 1;
        }
      }
    }
  }

  /**
   * A known file id is re-signed rather than signed anew, so a retry never makes a second photo;
   * unless it was declared with another size than the file at hand.
   */
  private async obtainIntent(id: string): Promise<UploadIntent> {
    const known = this.item(id)?.fileId;
    if (known !== undefined && this.canResign(id)) {
      try {
        return await this.patiently(() => this.deps.api.refreshIntent(known));
      } catch (error) {
        if (this.isStopped() && isTransientFailure(error)) throw error;
        // Fall through to a fresh intent.
      }
    }
    return this.patiently(() => this.deps.api.intentSingle(this.intentInput(id)));
  }

  /**
   * The item's photo is final: its re-encoded copy goes with the next release. What it was
   * prepared as stays on the item; a retry re-encodes anyway.
   */
  private release(id: string): void {
    const file = this.item(id)?.prepared?.file;
    if (file?.transformed === true && this.producedPaths.has(file.path)) {
      this.releasable.push(file.path);
    }
  }

  /** Removes the copies of the photos that are final, in one call. */
  private async releaseFinal(): Promise<void> {
    const paths = this.releasable.splice(0);
    if (paths.length === 0) return;
    try {
      await this.deps.engine.cleanupTransforms(paths);
      for (const path of paths) this.producedPaths.delete(path);
    } catch {
      // Still in producedPaths: the run's own clean-up tries again.
    }
  }

  private async confirm(fileId: string, sha256: string): Promise<void> {
    for (let n = 1; ; n++) {
      try {
        await this.patiently(() => this.deps.api.confirm(fileId, sha256));
        return;
      } catch (error) {
        if (n >= CONFIRM_TRIES) {
          throw error instanceof Error ? error : new Error('Confirm failed');
        }
        await this.wait(500 * n);
      }
    }
  }

  /**
   * Calls the service until it succeeds or fails for good. A failure that
   * passes by itself (the service cannot be reached, or says it is overloaded)
   * is tried again after growing pauses, and the run says it is waiting
   * meanwhile, for OUTAGE_LIMIT_MS at most: then the run stops, its photos kept.
   * A stop ends the waiting with that failure.
   */
  private async patiently<T>(call: () => Promise<T>): Promise<T> {
    let waited = 0;
    for (let tries = 1; ; tries++) {
      try {
        const value = await call();
        this.setWaiting(null);
        return value;
      } catch (error) {
        if (!isTransientFailure(error) || this.isStopped()) throw error;
        if (waited >= OUTAGE_LIMIT_MS) {
          this.stop(OUTAGE_STOP);
          throw error;
        }
        this.serviceWaits += 1;
        this.setWaiting('service');
        const pause = backoffMs(tries);
        waited += pause;
        await this.wait(pause);
        if (this.isStopped()) throw error;
      }
    }
  }

  private setWaiting(reason: WaitReason | null): void {
    if (reason === this.waitingFor) return;
    this.waitingFor = reason;
    this.deps.onWaiting?.(reason);
  }

  private albumOf(item: UploadItem): string {
    return item.target?.albumId ?? this.deps.albumId;
  }

  /** A watched folder's photos go at their rule's size; everything else at the run's. */
  private planOf(item: UploadItem): TierPlan {
    const target = item.target;
    return target?.ruleId !== undefined && target.tierPlan !== undefined
      ? target.tierPlan
      : this.deps.tierPlan;
  }

  /** Each worker takes the next unstarted item; a stopped run starts nothing new. */
  private async pool<T>(work: readonly T[], step: (unit: T) => Promise<void>): Promise<void> {
    let next = 0;
    const worker = async () => {
      while (next < work.length && !this.stopped) {
        const unit = work[next++] as T;
        await step(unit);
      }
    };
    const size = Math.max(1, Math.min(POOL_SIZE, work.length));
    await Promise.all(Array.from({ length: size }, worker));
  }

  private async cleanUp(): Promise<void> {
    if (this.producedPaths.size === 0) return;
    try {
      await this.deps.engine.cleanupTransforms([...this.producedPaths]);
    } catch {
      // Left-over copies sit in the cache folder, which the engine may clear itself.
    }
  }

  private summary(): UploadSummary {
    const summary: UploadSummary = {
      total: this.items.length,
      uploaded: 0,
      skipped: 0,
      failed: 0,
      stopped: this.stopped,
    };
    for (const item of this.items) {
      if (item.state === 'done') summary.uploaded++;
      else if (item.state === 'skipped') summary.skipped++;
      else if (item.state === 'error') summary.failed++;
    }
    if (this.stopped && this.stopMessage !== undefined) summary.message = this.stopMessage;
    return summary;
  }

  // A method, not the field, so that checks after an await are not narrowed away.
  private isStopped(): boolean {
    return this.stopped;
  }

  private item(id: string): UploadItem | undefined {
    const at = this.positions.get(id);
    return at === undefined ? undefined : this.items.at(at);
  }

  private patch(id: string, fields: Patch): UploadItem {
    const index = this.positions.get(id);
    if (index === undefined) throw new Error(`no upload item ${id} in this wave`);
    return this.patchAt(index, fields);
  }

  private patchAt(index: number, fields: Patch): UploadItem {
    const before = this.items.at(index);
    if (before === undefined) throw new Error(`no upload item at ${String(index)}`);
    const after: UploadItem = { ...before, ...fields };
    this.items = this.items.with(index, after);
    this.deps.onItems(this.items, { index, before, after });
    return after;
  }
}
