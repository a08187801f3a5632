import { afterEach, describe, expect, it, vi } from 'vitest';
import type { JournalItem, WatchBatch } from '../core/desktop/sync-commands';
import {
  DesktopSyncAgent,
  HEARTBEAT_MS,
  QUIET_HEARTBEAT_MS,
  queueBusy,
  trayStatusText,
  type SyncAgentPorts,
} from './desktop-sync';
import { tierPlanFor } from './tiers';
import { UploadQueue } from './upload-queue';
import { candidate, FakeEngine, FakeService } from './upload-test-kit';

class FakeShell implements SyncAgentPorts {
  owner = true;
  waiting: WatchBatch[] = [];
  journalEntries: JournalItem[] = [];
  saved: JournalItem[] = [];
  tray: [string, number, boolean][] = [];
  released: string[] = [];
  onReady: () => void = () => undefined;
  onTray: (action: string) => void = () => undefined;

  trayAction: string | undefined = undefined;
  /** Each take's `quiet`. */
  takes: boolean[] = [];
  isHidden = false;
  onHidden: () => void = () => undefined;
  take = (_account: string, _page: string, quiet: boolean) => {
    this.takes.push(quiet);
    const trayAction = this.trayAction;
    this.trayAction = undefined;
    return Promise.resolve({
      owner: this.owner,
      batches: this.waiting.splice(0),
      ...(trayAction === undefined ? {} : { trayAction }),
    });
  };
  release = (page: string) => {
    this.released.push(page);
    return Promise.resolve(null);
  };
  journal = () => ({
    save: (items: readonly JournalItem[]) => {
      this.saved.push(...items);
      return Promise.resolve(null);
    },
    load: () => Promise.resolve(this.journalEntries),
    discard: () => Promise.resolve(0),
  });
  setTray = (status: string, resumeCount: number, busy: boolean) => {
    this.tray.push([status, resumeCount, busy]);
    return Promise.resolve(null);
  };
  listenReady = (handler: () => void) => {
    this.onReady = handler;
    return Promise.resolve(() => undefined);
  };
  listenTray = (handler: (action: string) => void) => {
    this.onTray = handler;
    return Promise.resolve(() => undefined);
  };
  listenProgress = () => Promise.resolve(() => undefined);
  hidden = () => this.isHidden;
  listenHidden = (handler: () => void) => {
    this.onHidden = handler;
    return () => undefined;
  };
  setHidden(hidden: boolean) {
    this.isHidden = hidden;
    this.onHidden();
  }
}

function queueWithFakes() {
  const engine = new FakeEngine();
  const queue = new UploadQueue({
    ports: {
      engine,
      api: new FakeService(),
      notifier: { isWindowVisible: () => Promise.resolve(true), notify: () => Promise.resolve() },
    },
    schedule: (notify) => {
      notify();
    },
    wait: () => Promise.resolve(),
  });
  return { queue, engine };
}

const tick = (ms = 10) => new Promise((resolve) => setTimeout(resolve, ms));

describe('DesktopSyncAgent', () => {
  it('as the owner, offers the unfinished upload, queues watched photos at their rule size and resumes from the tray', async () => {
    const { queue, engine } = queueWithFakes();
    const shell = new FakeShell();
    shell.journalEntries = [
      {
        id: '5:/photos/left.jpg',
        albumId: 'a1',
        state: 'uploading',
        fileId: null,
        message: null,
        sha256: null,
        candidate: candidate('left.jpg'),
        tierPlan: null,
      },
    ];
    engine.onDisk.set('/photos/left.jpg', candidate('left.jpg'));
    const agent = new DesktopSyncAgent(queue, shell);
    let asked = 0;
    const stop = agent.activate('acct', {
      onResumeAsked: () => {
        asked += 1;
      },
    });
    await tick(700);
    expect(queue.getSnapshot().resumeCount).toBe(1);
    expect(shell.tray.at(-1)).toEqual(['1 photo was not uploaded', 1, false]);

    shell.waiting.push({
      ruleId: 2,
      albumId: 'w1',
      tier: 'edge_2160',
      files: [candidate('new.jpg')],
    });
    shell.onReady();
    await tick(50);
    const watched = queue.getSnapshot().items.at(0);
    expect(watched?.target).toEqual({
      albumId: 'w1',
      ruleId: 2,
      tierPlan: tierPlanFor('edge_2160', null),
    });
    expect(watched?.id).toBe('6:/photos/new.jpg');

    shell.onTray('resume');
    await tick(700);
    expect(asked).toBe(1);
    expect(
      queue
        .getSnapshot()
        .items.toArray()
        .map((i) => [i.candidate.name, i.state]),
    ).toEqual([
      ['new.jpg', 'done'],
      ['left.jpg', 'done'],
    ]);
    expect(shell.saved.filter((i) => i.state === 'done').map((i) => [i.id, i.ruleId])).toEqual(
      expect.arrayContaining([
        ['6:/photos/new.jpg', 2],
        ['5:/photos/left.jpg', null],
      ]),
    );
    stop();
    expect(shell.released).toHaveLength(1);
    expect(shell.tray.at(-1)).toEqual(['', 0, false]);
  });

  it('a page brought back to a finished run lists its failures with their reasons and offers only what was under way', async () => {
    const { queue } = queueWithFakes();
    const shell = new FakeShell();
    const entry = (id: string, state: string, message: string | null) => ({
      id,
      albumId: 'a1',
      state,
      fileId: null,
      message,
      sha256: null,
      candidate: candidate(id.split('/').pop() ?? ''),
      tierPlan: null,
    });
    shell.journalEntries = [
      entry('3:/photos/bad.jpg', 'error', 'upload failed (503 Service Unavailable): '),
      entry('4:/photos/cut.jpg', 'error', '/photos/cut.jpg is cut short'),
    ];
    const stop = new DesktopSyncAgent(queue, shell).activate('acct');
    await tick(700);
    const snapshot = queue.getSnapshot();
    expect(snapshot.resumeCount).toBe(0);
    expect(snapshot.items.toArray().map((item) => [item.state, item.message])).toEqual([
      ['error', 'upload failed (503 Service Unavailable): '],
      ['error', '/photos/cut.jpg is cut short'],
    ]);
    expect(snapshot.summary).toMatchObject({ failed: 2, stopped: false });
    expect(shell.tray.at(-1)?.[0]).toBe('Last upload: 2 failed');
    stop();

    // Killed during a run: what was under way is offered, what had failed is listed as failed.
    const other = queueWithFakes().queue;
    const killed = new FakeShell();
    killed.journalEntries = [
      entry('3:/photos/bad.jpg', 'error', 'broken'),
      entry('5:/photos/next.jpg', 'queued', null),
    ];
    const stopKilled = new DesktopSyncAgent(other, killed).activate('acct');
    await tick(700);
    expect(other.getSnapshot().resumeCount).toBe(1);
    expect(
      other
        .getSnapshot()
        .items.toArray()
        .map((item) => item.state),
    ).toEqual(['error']);
    stopKilled();
  });

  it('applies a Resume chosen in the tray before the page ran, once the offer is read', async () => {
    const { queue, engine } = queueWithFakes();
    const shell = new FakeShell();
    shell.trayAction = 'resume';
    shell.journalEntries = [
      {
        id: '2:/photos/left.jpg',
        albumId: 'a1',
        state: 'queued',
        fileId: null,
        message: null,
        sha256: null,
        candidate: candidate('left.jpg'),
        tierPlan: null,
      },
    ];
    engine.onDisk.set('/photos/left.jpg', candidate('left.jpg'));
    let asked = 0;
    const stop = new DesktopSyncAgent(queue, shell).activate('acct', {
      onResumeAsked: () => {
        asked += 1;
      },
    });
    await tick(200);
    expect(asked).toBe(1);
    expect(queue.getSnapshot().items.at(0)?.state).toBe('done');
    stop();
  });

  describe('while the window is hidden', () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it('goes quiet when the queue has nothing to do, is woken by events and asks as usual once shown', async () => {
      vi.useFakeTimers();
      const { queue } = queueWithFakes();
      const shell = new FakeShell();
      const stop = new DesktopSyncAgent(queue, shell).activate('acct');
      await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
      expect(shell.takes).toEqual([false, false]);

      // Hidden and idle: one quiet take holds the lease, then silence.
      shell.takes = [];
      shell.setHidden(true);
      await vi.advanceTimersByTimeAsync(QUIET_HEARTBEAT_MS - 1000);
      expect(shell.takes).toEqual([true]);

      // A watched photo wakes it; it asks as usual while the photo goes, and quietly once done.
      shell.takes = [];
      shell.waiting.push({
        ruleId: 2,
        albumId: 'w1',
        tier: 'original',
        files: [candidate('n.jpg')],
      });
      shell.onReady();
      await vi.advanceTimersByTimeAsync(1000);
      expect(queue.getSnapshot().items.at(0)?.state).toBe('done');
      expect(shell.takes.at(0)).toBe(true);
      expect(shell.takes).toContain(false);
      expect(shell.takes.at(-1)).toBe(true);

      // The quiet heartbeat keeps the lease long before its quiet expiry runs out.
      shell.takes = [];
      await vi.advanceTimersByTimeAsync(QUIET_HEARTBEAT_MS);
      expect(shell.takes).toEqual([true]);

      shell.takes = [];
      shell.setHidden(false);
      await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
      expect(shell.takes).toEqual([false, false]);
      stop();
    });

    it('keeps its heartbeat while the queue has work, and a non-owner never goes quiet', async () => {
      vi.useFakeTimers();
      const { queue } = queueWithFakes();
      queue.enqueue([candidate('a.jpg')], 'a1', tierPlanFor('original', null));
      queue.stop();
      const busy = new FakeShell();
      busy.isHidden = true;
      const stopBusy = new DesktopSyncAgent(queue, busy).activate('acct');
      const other = new FakeShell();
      other.owner = false;
      other.isHidden = true;
      const stopOther = new DesktopSyncAgent(queueWithFakes().queue, other).activate('acct');
      await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_MS);
      expect(queueBusy(queue.getSnapshot())).toBe(true);
      expect(busy.takes).toEqual([false, false, false, false]);
      expect(other.takes).toEqual([false, false, false, false]);
      stopBusy();
      stopOther();
    });
  });

  it('gives its lease up when its document goes, as a reload does without unmounting', async () => {
    const { queue } = queueWithFakes();
    const shell = new FakeShell();
    const stop = new DesktopSyncAgent(queue, shell).activate('acct');
    await tick(50);
    window.dispatchEvent(new Event('pagehide'));
    expect(shell.released).toHaveLength(1);
    // Once ended it listens no more: only the ending's own release follows.
    stop();
    window.dispatchEvent(new Event('pagehide'));
    expect(shell.released).toHaveLength(2);
  });

  it('in a window that does not hold the lease, touches neither the journal nor the queue', async () => {
    const { queue } = queueWithFakes();
    const shell = new FakeShell();
    shell.owner = false;
    shell.journalEntries = [
      {
        id: '1:/photos/a.jpg',
        albumId: 'a1',
        state: 'queued',
        fileId: null,
        message: null,
        sha256: null,
        candidate: candidate('a.jpg'),
        tierPlan: null,
      },
    ];
    const stop = new DesktopSyncAgent(queue, shell).activate('acct');
    await tick(50);
    expect(queue.getSnapshot().resumeCount).toBe(0);
    expect(shell.tray).toEqual([]);
    stop();
  });
});

describe('trayStatusText and queueBusy', () => {
  const { queue } = queueWithFakes();
  const base = queue.getSnapshot();
  it.each([
    ['nothing to say', base, '', false],
    [
      'waiting',
      { ...base, running: true, waitingFor: 'service' as const },
      'Waiting for the service',
      true,
    ],
    [
      'disk full',
      { ...base, running: true, waitingFor: 'disk' as const },
      'Waiting for free disk space',
      true,
    ],
    [
      'running',
      { ...base, running: true, stats: { ...base.stats, done: 3, total: 10, pending: 7 } },
      'Uploading 3 of 10',
      true,
    ],
    ['photos queued, not started', { ...base, stats: { ...base.stats, pending: 4 } }, '', true],
    ['an offer', { ...base, resumeCount: 12 }, '12 photos were not uploaded', false],
    [
      'the last result',
      { ...base, summary: { total: 5, uploaded: 3, skipped: 1, failed: 1, stopped: false } },
      'Last upload: 3 uploaded · 1 already there · 1 failed',
      false,
    ],
  ])('%s', (_what, snapshot, text, busy) => {
    expect(trayStatusText(snapshot)).toBe(text);
    expect(queueBusy(snapshot)).toBe(busy);
  });
});
