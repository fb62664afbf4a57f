// The browser-mode token: it arrives once in the address ("#token=HEX"), is kept for the
// tab in sessionStorage so that a reload works, and is taken out of the address bar.

const KEY = 'tavro.token';
const TOKEN = /^[0-9a-fA-F]{32,}$/;
let memory: string | null = null;

function stored(): string | null {
  try {
    return sessionStorage.getItem(KEY);
  } catch {
    return memory;
  }
}

function store(token: string | null): void {
  memory = token;
  try {
    if (token === null) sessionStorage.removeItem(KEY);
    else sessionStorage.setItem(KEY, token);
  } catch {
    // Storage may be disabled; the token then lives only as long as the page.
  }
}

export function takeTokenFromAddress(): string | null {
  const hash = location.hash.replace(/^#/, '');
  if (hash !== '') {
    const token = new URLSearchParams(hash).get('token');
    if (token !== null && TOKEN.test(token)) {
      store(token);
      history.replaceState(history.state, '', location.pathname + location.search);
    }
  }
  const token = stored();
  return token !== null && TOKEN.test(token) ? token : null;
}

// The token of this tab, for a page of the same run opened beside it (browser mode only).
export function currentToken(): string | null {
  const token = stored();
  return token !== null && TOKEN.test(token) ? token : null;
}

export function forgetToken(): void {
  store(null);
}
