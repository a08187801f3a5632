// The hero's two photographs, drawn here and shipped in the bundle rather than
// fetched, so the home looks the same offline: a wedding couple under a
// flower arch at sunset, and guests celebrating under string lights.

// Where the garland's blossoms sit on the arch.
const BLOSSOMS: readonly (readonly [number, number])[] = [
  [56, 128],
  [60, 104],
  [70, 84],
  [86, 70],
  [104, 63],
  [124, 62],
  [144, 66],
  [162, 76],
  [175, 92],
  [183, 112],
  [185, 134],
  [55, 152],
  [186, 156],
];

export function WeddingCouple() {
  return (
    <svg
      viewBox="0 0 240 300"
      preserveAspectRatio="xMidYMid slice"
      role="img"
      aria-label="A wedding couple under a flower arch at sunset"
    >
      <defs>
        <linearGradient id="home-wed-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#f8c291" />
          <stop offset="0.55" stopColor="#f3a683" />
          <stop offset="1" stopColor="#c0647a" />
        </linearGradient>
        <radialGradient id="home-wed-sun" cx="0.5" cy="0.5" r="0.5">
          <stop offset="0" stopColor="#fff6d8" />
          <stop offset="1" stopColor="#fff6d8" stopOpacity="0" />
        </radialGradient>
        <linearGradient id="home-wed-dress" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#ffffff" />
          <stop offset="1" stopColor="#efe6f0" />
        </linearGradient>
      </defs>
      <rect width="240" height="300" fill="url(#home-wed-sky)" />
      <circle cx="120" cy="150" r="90" fill="url(#home-wed-sun)" />
      <circle cx="120" cy="150" r="30" fill="#fff1c7" opacity="0.9" />
      <path d="M0 215 Q70 190 140 210 T240 200 V300 H0Z" fill="#8e4a63" />
      <path d="M0 240 Q100 222 240 238 V300 H0Z" fill="#6b3550" />
      {/* The arch: two posts and a garland of blossoms. */}
      <path
        d="M52 250 V130 Q52 62 120 62 Q188 62 188 130 V250"
        fill="none"
        stroke="#5a2f43"
        strokeWidth="6"
      />
      <g>
        {BLOSSOMS.map(([x, y], i) => (
          <g key={`${String(x)}-${String(y)}`}>
            <circle
              cx={x}
              cy={y}
              r={i % 3 === 0 ? 8 : 6.5}
              fill={i % 2 === 0 ? '#ffd1dc' : '#fff'}
            />
            <circle cx={x} cy={y} r="2.4" fill="#e8a23b" />
            <ellipse
              cx={x + 7}
              cy={y + 5}
              rx="5"
              ry="2.4"
              fill="#5f8f55"
              transform={`rotate(35 ${String(x + 7)} ${String(y + 5)})`}
            />
          </g>
        ))}
      </g>
      {/* The groom. */}
      <g>
        <circle cx="100" cy="150" r="11" fill="#c99278" />
        <path d="M89 146 Q100 132 111 146 Q106 140 100 141 Q94 140 89 146Z" fill="#2b1b22" />
        <path d="M85 168 Q100 160 115 168 L118 250 H82Z" fill="#2b2f45" />
        <path d="M96 164 L100 180 L104 164Z" fill="#fff" />
        <circle cx="108" cy="172" r="2.5" fill="#ffd1dc" />
      </g>
      {/* The bride, veil and bouquet. */}
      <g>
        <path d="M132 142 Q150 150 158 232 L128 236Z" fill="#fff" opacity="0.55" />
        <circle cx="138" cy="148" r="10.5" fill="#d9a58c" />
        <path d="M127 146 Q138 130 149 146 Q146 139 138 139 Q130 139 127 146Z" fill="#6b3a2a" />
        <path d="M128 164 Q138 158 148 164 L166 250 H110Z" fill="url(#home-wed-dress)" />
        <circle cx="121" cy="184" r="6" fill="#ffd1dc" />
        <circle cx="116" cy="188" r="4" fill="#fff" />
        <circle cx="125" cy="190" r="4" fill="#f7a1b5" />
      </g>
      <path d="M111 176 Q118 184 121 184" stroke="#2b2f45" strokeWidth="5" fill="none" />
    </svg>
  );
}

export function GuestsCelebrating() {
  const lights = [18, 46, 74, 102, 130, 158, 186, 214];
  const confetti = [
    [30, 70, '#ffd166'],
    [62, 52, '#ef476f'],
    [95, 80, '#06d6a0'],
    [140, 58, '#ffd166'],
    [170, 88, '#118ab2'],
    [205, 64, '#ef476f'],
    [120, 100, '#ffffff'],
    [48, 104, '#06d6a0'],
    [190, 112, '#ffd166'],
  ] as const;
  const guests = [
    { x: 40, skin: '#8d5a44', top: '#ef476f', hair: '#1d1416', arm: -1 },
    { x: 82, skin: '#e0b295', top: '#118ab2', hair: '#6b3a2a', arm: 1 },
    { x: 124, skin: '#c68a6a', top: '#ffd166', hair: '#241a1c', arm: 1 },
    { x: 166, skin: '#f1c7a8', top: '#06d6a0', hair: '#b5651d', arm: -1 },
    { x: 206, skin: '#6e4532', top: '#9b5de5', hair: '#141012', arm: 1 },
  ];
  return (
    <svg
      viewBox="0 0 240 200"
      preserveAspectRatio="xMidYMid slice"
      role="img"
      aria-label="Guests celebrating under string lights"
    >
      <defs>
        <linearGradient id="home-party-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#1f2451" />
          <stop offset="1" stopColor="#5b3a7a" />
        </linearGradient>
        <radialGradient id="home-party-glow" cx="0.5" cy="0.5" r="0.5">
          <stop offset="0" stopColor="#ffe8a3" stopOpacity="0.95" />
          <stop offset="1" stopColor="#ffe8a3" stopOpacity="0" />
        </radialGradient>
      </defs>
      <rect width="240" height="200" fill="url(#home-party-sky)" />
      <path d="M0 30 Q60 52 120 34 T240 34" fill="none" stroke="#2e2a3f" strokeWidth="1.5" />
      {lights.map((x, i) => {
        const y = 36 + Math.round(Math.sin(i * 1.3) * 6);
        return (
          <g key={x}>
            <circle cx={x} cy={y} r="10" fill="url(#home-party-glow)" />
            <circle cx={x} cy={y} r="3" fill="#fff4c2" />
          </g>
        );
      })}
      {confetti.map(([x, y, colour], i) => (
        <rect
          key={`${String(x)}-${String(y)}`}
          x={x}
          y={y}
          width="5"
          height="2.5"
          fill={colour}
          transform={`rotate(${String(i * 37)} ${String(x)} ${String(y)})`}
        />
      ))}
      <path d="M0 170 H240 V200 H0Z" fill="#2a1f3d" />
      {guests.map((g) => (
        <g key={g.x}>
          <path
            d={`M${String(g.x - 4)} 140 L${String(g.x + g.arm * 16)} 108`}
            stroke={g.skin}
            strokeWidth="5"
            strokeLinecap="round"
          />
          <path
            d={`M${String(g.x - 14)} 172 Q${String(g.x - 14)} 136 ${String(g.x)} 134 Q${String(g.x + 14)} 136 ${String(g.x + 14)} 172Z`}
            fill={g.top}
          />
          <circle cx={g.x} cy="122" r="11" fill={g.skin} />
          <path
            d={`M${String(g.x - 11)} 120 Q${String(g.x)} 104 ${String(g.x + 11)} 120 Q${String(g.x)} 112 ${String(g.x - 11)} 120Z`}
            fill={g.hair}
          />
        </g>
      ))}
      {/* Two raised glasses meeting over the crowd. */}
      <g stroke="#fff" strokeWidth="1.5" fill="rgb(255 232 163 / 70%)">
        <path d="M98 96 L104 96 L102 106 L100 106Z" />
        <path d="M110 94 L116 94 L114 104 L112 104Z" />
      </g>
    </svg>
  );
}
