// A country's flag as a small image. The flags are the flag-icons package's
// SVGs (MIT), served with the program: a colour emoji font, which the regional
// indicator pairs need, is missing on many desktops. A country without an
// image shows its two-letter code instead.
import './country-flag.css';

// One entry per row of the country table (the test checks that none is missing).
const FLAG_URLS = import.meta.glob<string>(
  '../../node_modules/flag-icons/flags/4x3/{ae,af,am,ar,at,au,az,bd,be,bg,bh,br,by,ca,ch,cl,cn,co,cz,de,dk,dz,eg,es,et,fi,fr,gb,gh,gr,hk,hr,hu,id,ie,il,in,iq,it,jo,jp,ke,kr,kw,lb,lk,ma,mx,my,ng,nl,no,np,nz,om,pe,ph,pk,pl,pt,qa,ro,ru,sa,se,sg,th,tr,tw,tz,ua,us,vn,za,zm,zw}.svg',
  { eager: true, query: '?url', import: 'default' },
);

export function flagUrl(code: string): string | null {
  return FLAG_URLS[`../../node_modules/flag-icons/flags/4x3/${code.toLowerCase()}.svg`] ?? null;
}

export function CountryFlag({ code, lazy = false }: { code: string; lazy?: boolean }) {
  const url = flagUrl(code);
  if (url === null) {
    return (
      <span className="country-flag country-flag--code" aria-hidden="true">
        {code}
      </span>
    );
  }
  return (
    <img
      className="country-flag"
      src={url}
      alt=""
      width={20}
      height={15}
      loading={lazy ? 'lazy' : 'eager'}
      decoding="async"
    />
  );
}
