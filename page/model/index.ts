// The document model: records and the pure queries over them.
export * from './types';
export * from './matrix';
export { newId } from './ids';
export { frozen } from './freeze';
export * from './document';
export { scopedDocument } from './scope';
export { soundPlacements } from './sounds';
export { eased } from './easing';
export { poseOf, poseMatrix, tweenedInstance } from './tween';
export { cameraAt, cameraMatrix, shotAt } from './camera';
export { sceneAt, symbolFrame, scenesLayer, sceneDuration } from './scenes';
export { elementsAt, layerOfElement, MAX_NESTING } from './render';
