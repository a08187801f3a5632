// The home screen's resources, one hook each: the account figures, the
// albums (the most recently updated 100), the three latest events and the
// eight most recent files. Each loads and fails on its own.
import { getServiceApi, useResource, type Resource } from '../../core';
import { albumsOf, type AlbumRecord } from '../albums/album-record';
import type { EventSummary } from '../events/event-record';
import { filesOf, type FileRecord } from '../library/file-record';

export const HOME_ALBUM_LIMIT = 100;
export const HOME_EVENT_LIMIT = 3;
export const HOME_FILE_LIMIT = 8;

export interface AccountStats {
  events?: { total?: number; upcoming?: number };
}

function loadStats(): Promise<AccountStats> {
  return getServiceApi().auth.stats<AccountStats>();
}

async function loadAlbums(): Promise<AlbumRecord[]> {
  return albumsOf(
    await getServiceApi().albums.list({ sort: 'updatedAt:desc', limit: HOME_ALBUM_LIMIT }),
  );
}

async function loadEvents(): Promise<EventSummary[]> {
  const answer = await getServiceApi().events.list<{ events?: unknown }>({
    limit: HOME_EVENT_LIMIT,
  });
  return Array.isArray(answer.events) ? (answer.events as EventSummary[]) : [];
}

async function loadRecentFiles(): Promise<FileRecord[]> {
  return filesOf(await getServiceApi().files.listPage({ recent: true, limit: HOME_FILE_LIMIT }));
}

export function useAccountStats(): Resource<AccountStats> {
  return useResource('', loadStats);
}

export function useHomeAlbums(): Resource<AlbumRecord[]> {
  return useResource('', loadAlbums);
}

export function useRecentEvents(): Resource<EventSummary[]> {
  return useResource('', loadEvents);
}

export function useRecentFiles(): Resource<FileRecord[]> {
  return useResource('', loadRecentFiles);
}
