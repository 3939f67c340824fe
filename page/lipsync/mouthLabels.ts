// The nine mouths as the dialog names and explains them.
import type { MouthLetter } from '../model/types';

export const MOUTH_LABELS: Readonly<Record<MouthLetter, { readonly name: string; readonly description: string }>> = {
  X: { name: 'Rest', description: 'Closed and relaxed, between words' },
  A: { name: 'M B P', description: 'Lips pressed together' },
  B: { name: 'K S T Ee', description: 'Slightly open, teeth together: most consonants, and the Ee in bee' },
  C: { name: 'Eh Ae', description: 'Open: the vowels in men and bat' },
  D: { name: 'Ah', description: 'Wide open: the Ah in father' },
  E: { name: 'Oh Er', description: 'Slightly rounded: the vowels in off and bird' },
  F: { name: 'Oo W', description: 'Puckered: the vowels in you and show, and W' },
  G: { name: 'F V', description: 'Top teeth on the lower lip' },
  H: { name: 'L', description: 'Tongue raised behind the teeth: long L sounds' },
};
