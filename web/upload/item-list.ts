// An immutable list whose copies share storage: replacing one element copies
// one chunk and the chunk table, not the whole list. The upload queue hands a
// new list to the screen on every change, and with ten thousand photos a full
// copy per change would be quadratic work on the page's one thread.

const CHUNK = 128;

export class ItemList<T> implements Iterable<T> {
  private readonly chunks: readonly (readonly T[])[];
  readonly length: number;

  private constructor(chunks: readonly (readonly T[])[], length: number) {
    this.chunks = chunks;
    this.length = length;
  }

  static empty<T>(): ItemList<T> {
    return new ItemList<T>([], 0);
  }

  static from<T>(values: readonly T[]): ItemList<T> {
    return ItemList.empty<T>().concat(values);
  }

  at(index: number): T | undefined {
    if (index < 0 || index >= this.length) return undefined;
    return this.chunks[Math.floor(index / CHUNK)]?.[index % CHUNK];
  }

  /** A copy with one element replaced; the same list when the index is out of range. */
  with(index: number, value: T): ItemList<T> {
    if (index < 0 || index >= this.length) return this;
    const c = Math.floor(index / CHUNK);
    const chunk = [...(this.chunks[c] ?? [])];
    chunk[index % CHUNK] = value;
    const chunks = [...this.chunks];
    chunks[c] = chunk;
    return new ItemList(chunks, this.length);
  }

  /**
   * A copy with every element passed through `change`; chunks where nothing
   * changed (the same element came back) are shared, and with no change at
   * all the same list comes back.
   */
  map(change: (value: T) => T): ItemList<T> {
    const chunks = this.chunks.map((chunk) => {
      const copy = chunk.map(change);
      return copy.some((value, i) => value !== chunk[i]) ? copy : chunk;
    });
    return chunks.some((chunk, c) => chunk !== this.chunks[c])
      ? new ItemList(chunks, this.length)
      : this;
  }

  concat(values: readonly T[]): ItemList<T> {
    if (values.length === 0) return this;
    const chunks = [...this.chunks];
    let rest = values;
    const lastIndex = chunks.length - 1;
    const last = chunks[lastIndex];
    if (last !== undefined && last.length < CHUNK) {
      const room = CHUNK - last.length;
      chunks[lastIndex] = [...last, ...rest.slice(0, room)];
      rest = rest.slice(room);
    }
    for (let i = 0; i < rest.length; i += CHUNK) chunks.push(rest.slice(i, i + CHUNK));
    return new ItemList(chunks, this.length + values.length);
  }

  slice(start: number, end = this.length): T[] {
    const out: T[] = [];
    const to = Math.min(end, this.length);
    for (let i = Math.max(0, start); i < to; i++) out.push(this.at(i) as T);
    return out;
  }

  toArray(): T[] {
    return ([] as T[]).concat(...this.chunks);
  }

  *[Symbol.iterator](): Iterator<T> {
    for (const chunk of this.chunks) yield* chunk;
  }
}
