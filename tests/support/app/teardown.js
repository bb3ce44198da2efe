// Stops the parts of a run in the reverse order of their start; every step runs even if one fails.
export class Teardown {
  #steps = [];

  add(step) {
    this.#steps.push(step);
  }

  async run() {
    const errors = [];
    for (const step of this.#steps.reverse()) {
      try {
        await step();
      } catch (error) {
        errors.push(error);
      }
    }
    this.#steps = [];
    if (errors.length) throw errors[0];
  }
}

// Runs `build(teardown)` and answers what it answers; should it fail, whatever it had started is
// stopped before the failure goes on.
export async function startedWith(build) {
  const teardown = new Teardown();
  try {
    return await build(teardown);
  } catch (error) {
    await teardown.run().catch(() => {});
    throw error;
  }
}
