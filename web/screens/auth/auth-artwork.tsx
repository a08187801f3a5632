// The side panel's pictures, drawn here rather than shipped as photos: a
// collage of three scenes (a couple at golden hour, friends on a hilltop, a
// banquet table) and a phone receiving its code in a chat bubble.

function GoldenHour() {
  return (
    <svg
      viewBox="0 0 200 260"
      preserveAspectRatio="xMidYMid slice"
      role="img"
      aria-label="A couple outdoors at golden hour"
    >
      <defs>
        <linearGradient id="auth-gh-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#ffcf8a" />
          <stop offset="0.6" stopColor="#f59e6b" />
          <stop offset="1" stopColor="#b4576b" />
        </linearGradient>
      </defs>
      <rect width="200" height="260" fill="url(#auth-gh-sky)" />
      <circle cx="140" cy="120" r="34" fill="#fff2c9" opacity="0.9" />
      <path d="M0 190 Q60 160 120 185 T200 175 V260 H0Z" fill="#7a3b4f" />
      <path d="M0 215 Q80 195 200 210 V260 H0Z" fill="#5b2a3c" />
      <g fill="#3a1a28">
        <circle cx="82" cy="136" r="9" />
        <path d="M72 150 Q82 144 92 150 L96 196 H68Z" />
        <circle cx="106" cy="132" r="9.5" />
        <path d="M95 146 Q106 140 117 146 L113 196 H99Z" />
        <path d="M88 160 Q96 154 102 160" stroke="#3a1a28" strokeWidth="4" fill="none" />
      </g>
    </svg>
  );
}

function Hilltop() {
  return (
    <svg
      viewBox="0 0 200 160"
      preserveAspectRatio="xMidYMid slice"
      role="img"
      aria-label="Friends on a hilltop"
    >
      <defs>
        <linearGradient id="auth-hill-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#8fb8ff" />
          <stop offset="1" stopColor="#dbe6fe" />
        </linearGradient>
      </defs>
      <rect width="200" height="160" fill="url(#auth-hill-sky)" />
      <ellipse cx="48" cy="38" rx="22" ry="8" fill="#fff" opacity="0.8" />
      <ellipse cx="150" cy="28" rx="16" ry="6" fill="#fff" opacity="0.7" />
      <path d="M0 120 Q100 60 200 115 V160 H0Z" fill="#4f9a6a" />
      <path d="M0 140 Q90 110 200 138 V160 H0Z" fill="#3c7d54" />
      <g fill="#24364f">
        {[70, 88, 106, 124].map((x, i) => (
          <g key={x} transform={`translate(${String(x)} ${String(i % 2 === 0 ? 70 : 67)})`}>
            <circle cx="0" cy="0" r="5" />
            <path d="M-6 8 Q0 4 6 8 L5 26 H-5Z" />
            <path
              d={i === 1 ? 'M-5 10 L-12 -4' : 'M5 10 L12 -4'}
              stroke="#24364f"
              strokeWidth="3"
            />
          </g>
        ))}
      </g>
    </svg>
  );
}

function Banquet() {
  return (
    <svg
      viewBox="0 0 200 160"
      preserveAspectRatio="xMidYMid slice"
      role="img"
      aria-label="A banquet table set for guests"
    >
      <rect width="200" height="160" fill="#2f2a44" />
      {[20, 60, 100, 140, 180].map((x) => (
        <g key={x}>
          <line x1={x} y1="0" x2={x} y2="26" stroke="#8a7fb0" strokeWidth="1" />
          <circle cx={x} cy="30" r="4" fill="#ffd88a" />
          <circle cx={x} cy="30" r="10" fill="#ffd88a" opacity="0.2" />
        </g>
      ))}
      <path d="M10 100 H190 L200 130 H0Z" fill="#f4efe6" />
      <rect x="0" y="130" width="200" height="30" fill="#d9cfbf" />
      {[40, 80, 120, 160].map((x) => (
        <g key={x}>
          <ellipse cx={x} cy="110" rx="12" ry="4" fill="#fff" stroke="#c9bda8" />
          <path d={`M${String(x + 16)} 96 v10`} stroke="#c9bda8" strokeWidth="2" />
          <path d={`M${String(x + 12)} 88 h8 l-2 8 h-4z`} fill="#e9d5ff" opacity="0.8" />
        </g>
      ))}
      <g>
        <rect x="96" y="76" width="8" height="22" fill="#fff7e0" />
        <path d="M100 66 q4 6 0 10 q-4 -4 0 -10" fill="#ffb347" />
      </g>
    </svg>
  );
}

export function Collage() {
  return (
    <div className="auth-collage">
      <figure className="auth-collage__photo auth-collage__photo--tall">
        <GoldenHour />
      </figure>
      <figure className="auth-collage__photo">
        <Hilltop />
      </figure>
      <figure className="auth-collage__photo">
        <Banquet />
      </figure>
    </div>
  );
}

export function PhoneIllustration() {
  return (
    <div className="auth-phone">
      <svg viewBox="0 0 220 300" role="img" aria-label="A phone receiving a verification code">
        <rect x="50" y="10" width="120" height="240" rx="20" fill="#1c2026" />
        <rect x="58" y="28" width="104" height="204" rx="8" fill="#eef4ff" />
        <rect x="92" y="17" width="36" height="5" rx="2.5" fill="#3a404a" />
        <rect x="66" y="44" width="60" height="8" rx="4" fill="#c7d4f7" />
        <rect x="66" y="58" width="42" height="8" rx="4" fill="#dbe6fe" />
        <g>
          <path
            d="M20 120 h150 a14 14 0 0 1 14 14 v40 a14 14 0 0 1 -14 14 h-118 l-18 16 v-16 h-14 a14 14 0 0 1 -14 -14 v-40 a14 14 0 0 1 14 -14z"
            fill="#3b63d8"
          />
          <text x="40" y="148" fill="#dbe6fe" fontSize="12" fontFamily="sans-serif">
            Your Lumeno code
          </text>
          <text
            x="40"
            y="174"
            fill="#fff"
            fontSize="20"
            fontWeight="700"
            letterSpacing="4"
            fontFamily="monospace"
          >
            ••• •••
          </text>
        </g>
      </svg>
    </div>
  );
}
