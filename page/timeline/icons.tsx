// Small line icons of the layer rows, drawn in the text colour (the web view may have no emoji font).

export function EyeIcon({ open }: { open: boolean }) {
  return (
    <svg className="timeline-icon" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M1.5 8 C4 3.5 12 3.5 14.5 8 C12 12.5 4 12.5 1.5 8 Z" fill="none" stroke="currentColor" strokeWidth="1.3" />
      {open ? <circle cx="8" cy="8" r="2.2" fill="currentColor" /> : <path d="M2.5 13.5 L13.5 2.5" stroke="currentColor" strokeWidth="1.5" />}
    </svg>
  );
}

export function LockIcon({ locked }: { locked: boolean }) {
  return (
    <svg className="timeline-icon" viewBox="0 0 16 16" aria-hidden="true">
      <rect x="3" y="7.5" width="10" height="7" rx="1" fill={locked ? 'currentColor' : 'none'} stroke="currentColor" strokeWidth="1.3" />
      <path d={locked ? 'M5.5 7.5 V5 a2.5 2.5 0 0 1 5 0 V7.5' : 'M5.5 7.5 V5 a2.5 2.5 0 0 1 5 0'} fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}
