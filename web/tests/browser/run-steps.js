// Runs a browser check's steps in order: stops at the first failing step, counts the page's
// console errors against the step that caused them, always cleans up, and exits 1 on any failure.
export async function runSteps(steps, { errors, cleanup, onFailure }) {
  const failures = [];
  let passed = 0;
  try {
    for (const step of steps) {
      const errorsBefore = errors.length;
      try {
        await step();
        passed += 1;
        console.log(`ok ${step.name}`);
      } catch (error) {
        failures.push(`${step.name}: ${error instanceof Error ? error.message : String(error)}`);
        if (onFailure !== undefined) await onFailure();
        break;
      }
      for (const error of errors.slice(errorsBefore))
        failures.push(`${step.name}: console error: ${error}`);
    }
  } finally {
    await cleanup();
  }

  if (failures.length > 0) {
    for (const failure of failures) console.error(`FAIL ${failure}`);
    console.log(`${String(passed)} passed, ${String(steps.length - passed)} failed`);
    process.exit(1);
  }
  console.log(`${String(steps.length)} passed, 0 failed`);
}
