// Image sources handed over by pickers and drops. Turning dropped files into sources
// (which files are images) belongs to the image import, which installs it here.

export interface ImageSource {
  name: string;
  read: () => Promise<Uint8Array>;
}

let fromFiles: (files: File[]) => ImageSource[] = () => [];

export function installSourcesFromFiles(fn: (files: File[]) => ImageSource[]): void {
  fromFiles = fn;
}

export function sourcesFromFiles(files: File[]): ImageSource[] {
  return fromFiles(files);
}
