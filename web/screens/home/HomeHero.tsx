// The greeting at the top of the home screen, with its two photographs.
import { Link } from '../../core';
import { greetingName } from './home-figures';
import { GuestsCelebrating, WeddingCouple } from './hero-art';

export function HomeHero({ name }: { name: string | null }) {
  return (
    <section className="home-hero" aria-labelledby="home-hero-title">
      <div className="home-hero__text">
        <p className="home-hero__welcome">Welcome back, {greetingName(name)}!</p>
        <h1 id="home-hero-title" className="home-hero__title">
          Your event moments,
          <br />
          <span>beautifully organised.</span>
        </h1>
        <p className="home-hero__line">
          Capture, organise and share photos and videos from your events, all in one place.
        </p>
        <Link href="/photos/albums?new=1" className="button button--primary">
          Create Album
        </Link>
      </div>
      <div className="home-hero__art">
        <p className="home-hero__caption">
          Every moment
          <br />
          matters
        </p>
        <div className="home-hero__photo home-hero__photo--tall">
          <WeddingCouple />
        </div>
        <div className="home-hero__photo home-hero__photo--wide">
          <GuestsCelebrating />
        </div>
      </div>
    </section>
  );
}
