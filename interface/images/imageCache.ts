// The image-URL cache, as far as the shell uses it. The images module installs the
// cache; until then there is nothing cached to root or evict.

export interface ImageCacheHooks {
  setRoot: (root: string) => void;
  evict: (projectId: string, imageId: string) => void;
}

let hooks: ImageCacheHooks = { setRoot: () => undefined, evict: () => undefined };

export function installImageCache(next: ImageCacheHooks): void {
  hooks = next;
}

export function setImageCacheRoot(root: string): void {
  hooks.setRoot(root);
}

export function evictImageUrl(projectId: string, imageId: string): void {
  hooks.evict(projectId, imageId);
}
