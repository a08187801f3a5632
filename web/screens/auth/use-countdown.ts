// A resend cool-down: seconds left, counting down once a second to zero.
import { useCallback, useEffect, useState } from 'react';

export interface Countdown {
  secondsLeft: number;
  start: (seconds: number) => void;
}

export function useCountdown(initialSeconds = 0): Countdown {
  const [secondsLeft, setSecondsLeft] = useState(initialSeconds);
  const running = secondsLeft > 0;

  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      setSecondsLeft((left) => Math.max(0, left - 1));
    }, 1000);
    return () => {
      clearInterval(timer);
    };
  }, [running]);

  const start = useCallback((seconds: number) => {
    setSecondsLeft(seconds);
  }, []);
  return { secondsLeft, start };
}
