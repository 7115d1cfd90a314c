import type { ImportedImage } from '../../projects/types';
import { useAppStore } from '../../ground/store';
import {
  clearImagesPixelSize,
  imageLock,
  lockedMessage,
  lockedScopeAnalysis,
  scopeImages,
  setImagesPixelSize,
  setProjectPixelSize,
  texts,
  type CalibrationScope,
} from './calibrationModel';

/** The writes of the calibration dialog, each one project update and one toast. */
export function useCalibrationActions(scope: CalibrationScope | null | undefined) {
  const updateProject = useAppStore((s) => s.updateProject);
  const toast = useAppStore((s) => s.toast);
  const project = () => useAppStore.getState().project;

  const refused = (imageId: string | null) => {
    const p = project();
    const lock = p && (imageId ? imageLock(p, scope, imageId) : lockedScopeAnalysis(p, scope));
    if (lock) toast(lockedMessage(lock), 'error');
    return !p || !!lock;
  };

  return {
    setProject(value: number | null) {
      if (!project()) return;
      updateProject((p) => setProjectPixelSize(p, value));
      toast(value === null ? texts.projectCleared : texts.projectSet(value), 'ok');
    },
    setImage(image: ImportedImage, value: number | null) {
      if (refused(image.id)) return;
      updateProject((p) => (value === null ? clearImagesPixelSize(p, [image.id]) : setImagesPixelSize(p, [image.id], value)).project);
      toast(value === null ? texts.imageCleared(image.name) : texts.imageSet(image.name, value), 'ok');
    },
    /** Sets the value on every image of the scope. */
    applyToScope(value: number) {
      if (refused(null)) return;
      const images = scopeImages(project()!, scope);
      updateProject(
        (p) =>
          setImagesPixelSize(
            p,
            images.map((i) => i.id),
            value,
          ).project,
      );
      toast(texts.scopeSet(images.length, value), 'ok');
    },
  };
}
