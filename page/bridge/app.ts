// The application's identity as the framework tells it.
import { invoke } from './invoke';

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
