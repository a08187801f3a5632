// The page for paths the route table does not (yet) serve.
import { Link } from './Link';
import './FallbackPage.css';

export function FallbackPage() {
  return (
    <main className="fallback">
      <h1 className="fallback__title">Lumeno desktop - route not in the map (yet)</h1>
      <p className="fallback__text">
        Every web page is registered in the route table; this is the fallback for the ones that are
        not.
      </p>
      <ul className="fallback__links">
        <li>
          <Link href="/login">/login</Link>
        </li>
        <li>
          <Link href="/photos">/photos - home dashboard</Link>
        </li>
      </ul>
    </main>
  );
}
