// "/photos/upload": pick an album, pick photos or a folder through the native
// dialogs (or keep a folder in sync with the album), and watch the window's
// upload queue work through them; resume what an earlier run left unfinished.
import { useState, useSyncExternalStore } from 'react';
import { errorText, PageHeader, useProfile } from '../core';
import { isDesktopHost } from '../core/desktop/bridge';
import {
  inspectFiles,
  scanFolder,
  type CandidateList,
  type SkippedFile,
} from '../core/desktop/commands';
import { chooseFiles, chooseFolder } from '../core/desktop/plugins';
import { watchRuleAdd } from '../core/desktop/sync-commands';
import { CreateAlbumDialog } from '../screens/albums/CreateAlbumDialog';
import { AlbumStep } from './AlbumStep';
import { KeepFolderOffer, type PickedFolder } from './KeepFolderOffer';
import { PhotosStep } from './PhotosStep';
import { QueueStep } from './QueueStep';
import { NoticeBanner, ResumeBanner, SkippedBanner, WaitingBanner } from './UploadBanners';
import { uploadQueue } from './upload-queue';
import { followPage } from './upload-texts';
import { useTierPlan } from './use-tier-plan';
import { useUploadAlbums } from './use-upload-albums';
import { useUploadProgress } from './use-upload-progress';
import './upload-page.css';

type Step = 'album' | 'photos' | 'queue';

const STEPS: readonly { key: Step; label: string }[] = [
  { key: 'album', label: 'Album' },
  { key: 'photos', label: 'Photos' },
  { key: 'queue', label: 'Upload' },
];

// Module level, so the album loader sees one function for the life of the page.
function pushQueueNotice(message: string): void {
  uploadQueue.pushNotice(message);
}

function useQueuePage(count: number): [number, (page: number) => void] {
  const [view, setView] = useState({ page: 0, count });
  if (view.count !== count) {
    const page = followPage(view.page, view.count, count);
    setView({ page, count });
    return [
      page,
      (p) => {
        setView({ page: p, count });
      },
    ];
  }
  return [
    view.page,
    (p) => {
      setView({ page: p, count });
    },
  ];
}

export function UploadPage() {
  const queue = uploadQueue;
  const snapshot = useSyncExternalStore(queue.subscribe, queue.getSnapshot);
  const plan = useTierPlan();
  const { albums, addAlbum } = useUploadAlbums(pushQueueNotice);
  useUploadProgress(queue);
  const { state: profileState } = useProfile();
  const account = profileState.status === 'ready' ? profileState.data.id : null;

  const [chosenId, setChosenId] = useState<string | null>(null);
  const [createOpen, setCreateOpen] = useState(false);
  const [skipped, setSkipped] = useState<SkippedFile[]>([]);
  const [ignored, setIgnored] = useState(0);
  const [reading, setReading] = useState(false);
  const [step, setStep] = useState<Step>(() => (snapshot.items.length > 0 ? 'queue' : 'album'));
  const [page, setPage] = useQueuePage(snapshot.items.length);
  const [albumsSeen, setAlbumsSeen] = useState<typeof albums>(null);
  // The folder the queue was last filled from, offered to be kept in sync.
  const [pickedFolder, setPickedFolder] = useState<PickedFolder | null>(null);

  // An empty account is asked for its first album as soon as that is known.
  if (albums !== albumsSeen) {
    setAlbumsSeen(albums);
    if (albums?.length === 0 && albumsSeen === null) setCreateOpen(true);
  }

  // The selection stays while its album exists; otherwise the first album.
  const selected =
    albums?.find((a) => a.id === chosenId) ?? (chosenId === null ? albums?.[0] : undefined);
  const selectedId = selected?.id ?? '';
  const runAlbumId = snapshot.albumId ?? selectedId;
  const runAlbum = albums?.find((a) => a.id === runAlbumId);

  const pick = async (kind: 'files' | 'folder') => {
    if (!isDesktopHost()) {
      queue.pushNotice('Picking photos needs the desktop app (this is the browser preview).');
      return;
    }
    if (selected === undefined) {
      queue.pushNotice('Choose an album first: photos can only live in an album.');
      return;
    }
    setReading(true);
    queue.dismissNotice();
    try {
      let list: CandidateList;
      let folder: string | null = null;
      if (kind === 'files') {
        const paths = await chooseFiles();
        if (paths === null) return;
        list = await inspectFiles(paths);
      } else {
        folder = await chooseFolder();
        if (folder === null) return;
        list = await scanFolder(folder);
      }
      setSkipped((entries) => [...entries, ...list.skipped]);
      setIgnored((n) => n + list.ignored);
      if (kind === 'folder' && list.files.length === 0) {
        queue.pushNotice('That folder holds no photos this build can upload.');
        return;
      }
      if (list.files.length > 0) {
        queue.enqueue(list.files, selected.id, plan);
        // A large folder goes in a slice at a time; the queue shows it once it is all in.
        await queue.whenQueued();
        setPickedFolder(
          folder === null
            ? null
            : { folder, albumId: selected.id, albumName: selected.name, tier: plan.tier },
        );
        setStep('queue');
      }
    } catch (error) {
      queue.pushNotice(errorText(error, 'Could not read those files.'));
    } finally {
      setReading(false);
    }
  };

  const keepInSync = async () => {
    if (selected === undefined || account === null) {
      queue.pushNotice('Choose an album first: photos can only live in an album.');
      return;
    }
    setReading(true);
    queue.dismissNotice();
    try {
      const folder = await chooseFolder();
      if (folder === null) return;
      const rule = await watchRuleAdd(account, {
        folder,
        albumId: selected.id,
        albumName: selected.name,
        tier: plan.tier,
      });
      queue.pushNotice(
        `${rule.folder} is kept in sync with "${selected.name}": its photos go up now, and new ones as they arrive.`,
      );
      setStep('queue');
    } catch (error) {
      queue.pushNotice(errorText(error, 'Could not keep that folder in sync.'));
    } finally {
      setReading(false);
    }
  };

  const resume = () => {
    setStep('queue');
    void queue.resume(runAlbumId, plan);
  };

  const clearList = () => {
    queue.clearAll();
    setPickedFolder(null);
    setSkipped([]);
    setIgnored(0);
    setPage(0);
  };

  return (
    <div className="upload-page">
      <PageHeader
        title="Upload photos"
        subtitle="Pick a destination album, then choose what to upload."
        backHref="/photos/albums"
        backLabel="Back to albums"
      />

      {snapshot.resumeCount > 0 ? (
        <ResumeBanner
          count={snapshot.resumeCount}
          onResume={resume}
          onDiscard={() => {
            queue.discardResume();
          }}
        />
      ) : null}
      {snapshot.waitingFor === null ? null : <WaitingBanner reason={snapshot.waitingFor} />}
      {/* Above the steps: below a long queue it would be out of sight. */}
      {snapshot.notice === null ? null : (
        <NoticeBanner
          notice={snapshot.notice}
          onDismiss={() => {
            queue.dismissNotice();
          }}
        />
      )}

      <nav className="upload-steps" aria-label="Upload steps">
        {STEPS.map(({ key, label }, i) => (
          <button
            key={key}
            type="button"
            className={
              step === key ? 'upload-steps__step upload-steps__step--current' : 'upload-steps__step'
            }
            aria-current={step === key ? 'step' : undefined}
            onClick={() => {
              setStep(key);
            }}
          >
            <span className="upload-steps__number">{i + 1}</span>
            {label}
          </button>
        ))}
      </nav>

      {step === 'queue' && pickedFolder !== null && account !== null ? (
        <KeepFolderOffer
          key={`${pickedFolder.folder}\n${pickedFolder.albumId}\n${pickedFolder.tier}`}
          account={account}
          picked={pickedFolder}
        />
      ) : null}
      {step === 'album' ? (
        <AlbumStep
          albums={albums}
          selectedId={selectedId}
          onSelect={setChosenId}
          onCreate={() => {
            setCreateOpen(true);
          }}
          onNext={() => {
            setStep('photos');
          }}
        />
      ) : step === 'photos' ? (
        <PhotosStep
          albumName={selected?.name ?? null}
          reading={reading}
          running={snapshot.running}
          tier={plan.tier}
          onPick={(kind) => void pick(kind)}
          {...(isDesktopHost() ? { onKeepInSync: () => void keepInSync() } : {})}
          onBack={() => {
            setStep('album');
          }}
        />
      ) : (
        <QueueStep
          snapshot={snapshot}
          page={page}
          onPage={setPage}
          albumName={runAlbum?.name ?? null}
          onCancel={() => {
            queue.stop();
          }}
          onClear={clearList}
          onUploadRest={() => {
            queue.start(runAlbumId, plan);
          }}
          onRetryFailed={() => {
            queue.retryFailed(runAlbumId, plan);
          }}
        />
      )}

      <SkippedBanner skipped={skipped} ignored={ignored} />

      <CreateAlbumDialog
        isOpen={createOpen}
        onClose={() => {
          setCreateOpen(false);
        }}
        onCreated={(album) => {
          addAlbum(album);
          setChosenId(album.id);
        }}
      />
    </div>
  );
}
