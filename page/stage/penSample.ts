// One pointer sample of a gesture on the Stage, in document units.

export interface PenSample {
  readonly x: number;
  readonly y: number;
  /** 0 to 1; a mouse reports 0.5 while a button is down. */
  readonly pressure: number;
  /** Milliseconds on the page's clock (`PointerEvent.timeStamp`). */
  readonly time: number;
  /** Radians, present for pens only. */
  readonly azimuth?: number;
  /** Radians, present for pens only: π/2 is upright. */
  readonly altitude?: number;
}

const DEG = Math.PI / 180;

/**
 * A pen's tilt angles (degrees, as `tiltX`/`tiltY` give them) as azimuth and altitude (radians),
 * for web views that report only the tilt pair.
 */
export function tiltToAngles(tiltX: number, tiltY: number): { azimuth: number; altitude: number } {
  const tx = tiltX * DEG;
  const ty = tiltY * DEG;
  let azimuth = 0;
  if (tiltX === 0) {
    if (tiltY > 0) azimuth = Math.PI / 2;
    else if (tiltY < 0) azimuth = (3 * Math.PI) / 2;
  } else if (tiltY === 0) {
    if (tiltX < 0) azimuth = Math.PI;
  } else {
    azimuth = Math.atan2(Math.tan(ty), Math.tan(tx));
    if (azimuth < 0) azimuth += 2 * Math.PI;
  }
  let altitude: number;
  if (Math.abs(tiltX) >= 90 || Math.abs(tiltY) >= 90) altitude = 0;
  else if (tiltX === 0) altitude = Math.PI / 2 - Math.abs(ty);
  else if (tiltY === 0) altitude = Math.PI / 2 - Math.abs(tx);
  else altitude = Math.atan(1 / Math.hypot(Math.tan(tx), Math.tan(ty)));
  return { azimuth, altitude };
}

/** The pen angles of a pointer event: the platform's own when it has them, else from the tilt. */
export function penAngles(event: PointerEvent): { azimuth: number; altitude: number } {
  const own = event as PointerEvent & { azimuthAngle?: number; altitudeAngle?: number };
  if (typeof own.altitudeAngle === 'number' && typeof own.azimuthAngle === 'number') {
    return { azimuth: own.azimuthAngle, altitude: own.altitudeAngle };
  }
  const fromTilt = tiltToAngles(event.tiltX || 0, event.tiltY || 0);
  return typeof own.altitudeAngle === 'number' ? { ...fromTilt, altitude: own.altitudeAngle } : fromTilt;
}

/** Every sample a pointer event carries: its coalesced events where the platform keeps them. */
export function eventSamples(event: PointerEvent): PointerEvent[] {
  if (typeof event.getCoalescedEvents === 'function') {
    const coalesced = event.getCoalescedEvents();
    if (coalesced.length > 0) return coalesced;
  }
  return [event];
}
