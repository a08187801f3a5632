// The request core every service call goes through: headers and their
// precedence, the response envelope, ApiError, and the single retry after the
// session has been refreshed.
import {
  ApiError,
  ServiceUnreachableError,
  SESSION_ENDED,
  SOMETHING_WENT_WRONG,
  type ApiErrorBody,
} from './errors';

export type Transport = (url: string, init: RequestInit) => Promise<Response>;

export interface ApiClientConfig {
  baseUrl: string;
  transport: Transport;
  /** The current access token; empty or null means none. */
  getToken: () => string | null | Promise<string | null>;
  /** Tries to get a new access token; true when one is in place. */
  onUnauthorized?: () => Promise<boolean>;
}

export interface RequestOptions {
  headers?: Readonly<Record<string, string>>;
}

export interface Envelope<T = unknown, M = unknown> {
  success: boolean;
  data: T;
  meta?: M;
  error?: ApiErrorBody;
}

export interface WithMeta<T, M> {
  data: T;
  meta?: M;
}

type Method = 'GET' | 'POST' | 'PATCH' | 'DELETE';

async function readJsonOrEmpty(response: Response): Promise<Partial<Envelope>> {
  try {
    return (await response.json()) as Partial<Envelope>;
  } catch {
    return {};
  }
}

export class ApiClient {
  private readonly config: ApiClientConfig;

  constructor(config: ApiClientConfig) {
    this.config = config;
  }

  async get<T = unknown>(path: string, options?: RequestOptions): Promise<T> {
    return (await this.request<T>('GET', path, undefined, options)).data;
  }

  async getWithMeta<T = unknown, M = unknown>(
    path: string,
    options?: RequestOptions,
  ): Promise<WithMeta<T, M>> {
    const envelope = await this.request<T, M>('GET', path, undefined, options);
    return envelope.meta === undefined
      ? { data: envelope.data }
      : { data: envelope.data, meta: envelope.meta };
  }

  async post<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return (await this.request<T>('POST', path, body, options)).data;
  }

  async patch<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return (await this.request<T>('PATCH', path, body, options)).data;
  }

  async delete<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return (await this.request<T>('DELETE', path, body, options)).data;
  }

  private async request<T, M = unknown>(
    method: Method,
    path: string,
    body: unknown,
    options: RequestOptions | undefined,
    retried = false,
  ): Promise<Envelope<T, M>> {
    const { baseUrl, transport, getToken, onUnauthorized } = this.config;
    const headers = new Headers({ Accept: 'application/json' });
    const hasBody = body !== undefined;
    if (hasBody) headers.set('Content-Type', 'application/json');
    const token = await getToken();
    if (token !== null && token !== '') headers.set('Authorization', `Bearer ${token}`);
    for (const [name, value] of Object.entries(options?.headers ?? {})) headers.set(name, value);

    let response: Response;
    try {
      response = await transport(baseUrl + path, {
        method,
        headers,
        body: hasBody ? JSON.stringify(body) : null,
        credentials: 'include',
      });
    } catch (failure) {
      throw new ServiceUnreachableError(failure);
    }

    if (response.status === 401) {
      if (!retried && onUnauthorized !== undefined && (await onUnauthorized())) {
        return this.request(method, path, body, options, true);
      }
      const refused = await readJsonOrEmpty(response);
      throw new ApiError(401, refused.error ?? SESSION_ENDED);
    }

    // The status is not consulted beyond 401: the envelope alone says whether it worked.
    const envelope = (await response.json()) as Envelope<T, M>;
    if (!envelope.success) {
      throw new ApiError(response.status, envelope.error ?? SOMETHING_WENT_WRONG);
    }
    return envelope;
  }
}
