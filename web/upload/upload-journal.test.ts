import { describe, expect, it } from 'vitest';
import type { JournalItem } from '../core/desktop/sync-commands';
import { fromJournalItem, JournalWriter, type JournalPort } from './upload-journal';
import { candidate } from './upload-test-kit';
import type { UploadItem } from './upload-types';

function item(id: string, fields: Partial<UploadItem> = {}): UploadItem {
  return { id, candidate: candidate(`${id}.jpg`), state: 'queued', progress: 0, ...fields };
}

class FakePort implements JournalPort {
  saves: { items: JournalItem[]; removed: string[] }[] = [];
  failNext = false;
  save(items: readonly JournalItem[], removed: readonly string[]): Promise<unknown> {
    if (this.failNext) {
      this.failNext = false;
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
      return Promise.reject('sync state: database or disk is full');
    }
    this.saves.push({ items: [...items], removed: [...removed] });
    return Promise.resolve(null);
  }
  load(): Promise<JournalItem[]> {
    return Promise.resolve([]);
  }
  discard(): Promise<unknown> {
    return Promise.resolve(0);
  }
}

describe('JournalWriter', () => {
  it('writes a burst of changes once, with the last word on each item, and retries a failed write', async () => {
    const port = new FakePort();
    const pending: (() => void)[] = [];
    const writer = new JournalWriter(port, (run) => pending.push(run));
    writer.note(item('1', { state: 'hashing' }));
    writer.note(item('2'));
    writer.note(
      item('1', { state: 'uploading', fileId: 'f1', target: { albumId: 'a', ruleId: 3 } }),
    );
    writer.remove(['2']);
    expect(pending).toHaveLength(1);

    port.failNext = true;
    pending.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(port.saves).toEqual([]);
    // The failed write is scheduled again and carries the same items.
    expect(pending).toHaveLength(1);
    writer.note(item('3'));
    pending.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(port.saves).toHaveLength(1);
    expect(port.saves[0]?.removed).toEqual(['2']);
    expect(port.saves[0]?.items.map((i) => [i.id, i.state, i.fileId, i.ruleId, i.albumId])).toEqual(
      [
        ['1', 'uploading', 'f1', 3, 'a'],
        ['3', 'queued', null, null, ''],
      ],
    );
  });

  it('writes a large burst in portions, each in a task of its own, losing nothing when one fails', async () => {
    const port = new FakePort();
    const pending: { run: () => void; ms: number }[] = [];
    const writer = new JournalWriter(port, (run, ms) => pending.push({ run, ms }));
    const next = async () => {
      pending.shift()?.run();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    for (let i = 0; i < 250; i++) writer.note(item(String(i)));
    writer.remove(['gone']);
    await next();
    expect(port.saves.map((s) => s.items.length)).toEqual([100]);
    expect(port.saves[0]?.removed).toEqual(['gone']);
    // The next portion waits for a task of its own.
    expect(pending.map((p) => p.ms)).toEqual([0]);

    writer.note(item('150', { state: 'done' }));
    port.failNext = true;
    await next();
    expect(port.saves).toHaveLength(1);
    await next();
    await next();
    await next();
    const written = port.saves.flatMap((s) => s.items);
    expect(written.map((i) => i.id).sort()).toEqual(
      Array.from({ length: 250 }, (_, i) => String(i)).sort(),
    );
    expect(written.find((i) => i.id === '150')?.state).toBe('done');
    expect(port.saves.every((s) => s.items.length <= 100)).toBe(true);
    expect(pending).toEqual([]);
  });

  it('after the backlog, changes that came while it was written wait for a gathering of their own', async () => {
    const port = new FakePort();
    const gatherings: (() => void)[] = [];
    const writer = new JournalWriter(port, (run, ms) => {
      if (ms === 0) setTimeout(run, 0);
      else gatherings.push(run);
    });
    for (let i = 0; i < 150; i++) writer.note(item(String(i)));
    // A run goes on meanwhile: every write sees a fresh change arrive.
    const save = port.save.bind(port);
    port.save = (items, removed) => {
      if (port.saves.length < 5) writer.note(item(`new${String(port.saves.length)}`));
      return save(items, removed);
    };
    await writer.flush();
    expect(port.saves.map((s) => s.items.length)).toEqual([100, 51]);
    expect(gatherings).toHaveLength(1);
  });

  it('reads back only entries it can resume', () => {
    const good: JournalItem = {
      id: '4:/p/a.jpg',
      albumId: 'a1',
      state: 'uploading',
      fileId: 'f9',
      message: null,
      sha256: null,
      candidate: candidate('a.jpg'),
      tierPlan: null,
    };
    expect(fromJournalItem(good)).toMatchObject({
      id: '4:/p/a.jpg',
      state: 'uploading',
      fileId: 'f9',
      progress: 0,
      target: { albumId: 'a1' },
    });
    expect(fromJournalItem({ ...good, state: 'lost' })).toBeNull();
    expect(fromJournalItem({ ...good, candidate: null as never })).toBeNull();
  });
});
