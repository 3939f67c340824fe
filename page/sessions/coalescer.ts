// At most one run per period, always with the latest state: the first request starts the
// timer, later ones while it runs add nothing, and the run at its end reads what is current.

export class Coalescer {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly period: number,
    private readonly run: () => void,
  ) {}

  request(): void {
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.run();
    }, this.period);
  }
}
