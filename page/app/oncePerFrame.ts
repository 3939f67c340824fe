// Runs a task at most once per display frame however often it is asked for, with what is
// current then. A window whose frames are held back (hidden, say) still runs it within
// `latest` milliseconds.

export class OncePerFrame {
  private frame: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly run: () => void,
    private readonly latest = 100,
  ) {}

  request(): void {
    if (this.timer !== null) return;
    this.timer = setTimeout(() => this.fire(), this.latest);
    if (typeof requestAnimationFrame !== 'undefined') this.frame = requestAnimationFrame(() => this.fire());
  }

  private fire(): void {
    this.cancel();
    this.run();
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.frame !== null && typeof cancelAnimationFrame !== 'undefined') cancelAnimationFrame(this.frame);
    this.timer = null;
    this.frame = null;
  }
}
