// The part of the document a camera key shows: centred on the camera point, the output's size
// shrunk by the zoom, turned with the camera.
import type { CameraKey } from '../model/types';
import type { ClipRect } from '../render/renderSpec';

export function cameraClip(camera: CameraKey, width: number, height: number): ClipRect {
  return {
    x: camera.x,
    y: camera.y,
    turn: (camera.rotation * Math.PI) / 180,
    width: width / camera.zoom,
    height: height / camera.zoom,
  };
}
