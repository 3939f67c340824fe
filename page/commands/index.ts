// Editing commands and the undo store.
export { applyCommand, applyInTurn } from './apply';
export { History, type HistoryEntry, type RestorePlan } from './history';
export { changesBetween, putsFor, stateAt } from './changes';
