// The download's events as the native updater sends them, turned into the
// fraction the progress bar shows.

export type DownloadEvent =
  { event: 'Started'; data: { contentLength: number | null } } | { event: 'Progress'; data: { chunkLength: number } } | { event: 'Finished' };

/** A fraction 0..1, or null while the download's size is unknown. */
export type Progress = number | null;

export function progressReporter(onProgress: (progress: Progress) => void): (e: DownloadEvent) => void {
  let total = 0;
  let received = 0;
  return (e) => {
    switch (e.event) {
      case 'Started':
        total = e.data.contentLength ?? 0;
        onProgress(total !== 0 ? 0 : null);
        break;
      case 'Progress':
        received += e.data.chunkLength;
        onProgress(total !== 0 ? Math.min(1, received / total) : null);
        break;
      case 'Finished':
        onProgress(1);
        break;
    }
  };
}

/** The caption under the bar. */
export function progressCaption(progress: Progress): string {
  if (progress === null) return 'Descargando…';
  if (progress >= 1) return 'Instalando…';
  return `Descargando… ${Math.round(progress * 100)} %`;
}

/** The bar's filled width: 40 % while the size is unknown. */
export function progressWidth(progress: Progress): string {
  return progress === null ? '40%' : `${Math.round(progress * 100)}%`;
}
